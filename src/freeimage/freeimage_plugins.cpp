// The FreeImage plugins the program does without. FreeImage is linked
// statically, and its FreeImage_Initialise calls the registration function of
// every plugin it was built with. The program reads BMP, writes JPEG and
// loads PNG pictures; every other plugin's registration function is defined
// here instead, so the linker takes neither that plugin's object nor the
// library behind it (OpenEXR, libraw, libtiff, OpenJPEG, JPEG-XR, WebP, ...).
//
// FreeImage numbers the formats in the order it registers them, and it drops
// a plugin that reports no format name, which would renumber every format
// after it (FIF_JPEG, FIF_PNG). So each stand-in still gives its format's name
// and file extensions, but can neither read, write nor recognise a file.
// The PNM formats are named by FreeImage_Initialise itself: theirs is empty.
#include <FreeImage.h>

// The signature of FreeImage's own declarations (C++ linkage, global namespace).
#define TARVEX_UNUSED_PLUGIN(init, name, extensions)  \
  void DLL_CALLCONV init(Plugin* plugin, int) {       \
    plugin->format_proc = [] { return name; };        \
    plugin->extension_proc = [] { return extensions; }; \
  }

// clang-format off
TARVEX_UNUSED_PLUGIN(InitICO,   "ICO",   "ico")
TARVEX_UNUSED_PLUGIN(InitJNG,   "JNG",   "jng")
TARVEX_UNUSED_PLUGIN(InitKOALA, "KOALA", "koa")
TARVEX_UNUSED_PLUGIN(InitIFF,   "IFF",   "iff,lbm")
TARVEX_UNUSED_PLUGIN(InitMNG,   "MNG",   "mng")
TARVEX_UNUSED_PLUGIN(InitPCD,   "PCD",   "pcd")
TARVEX_UNUSED_PLUGIN(InitPCX,   "PCX",   "pcx")
TARVEX_UNUSED_PLUGIN(InitRAS,   "RAS",   "ras")
TARVEX_UNUSED_PLUGIN(InitTARGA, "TARGA", "tga,targa")
TARVEX_UNUSED_PLUGIN(InitTIFF,  "TIFF",  "tif,tiff")
TARVEX_UNUSED_PLUGIN(InitWBMP,  "WBMP",  "wap,wbmp,wbm")
TARVEX_UNUSED_PLUGIN(InitPSD,   "PSD",   "psd,psb")
TARVEX_UNUSED_PLUGIN(InitCUT,   "CUT",   "cut")
TARVEX_UNUSED_PLUGIN(InitXBM,   "XBM",   "xbm")
TARVEX_UNUSED_PLUGIN(InitXPM,   "XPM",   "xpm")
TARVEX_UNUSED_PLUGIN(InitDDS,   "DDS",   "dds")
TARVEX_UNUSED_PLUGIN(InitGIF,   "GIF",   "gif")
TARVEX_UNUSED_PLUGIN(InitHDR,   "HDR",   "hdr")
TARVEX_UNUSED_PLUGIN(InitG3,    "G3",    "g3")
TARVEX_UNUSED_PLUGIN(InitSGI,   "SGI",   "sgi,rgb,rgba,bw")
TARVEX_UNUSED_PLUGIN(InitEXR,   "EXR",   "exr")
TARVEX_UNUSED_PLUGIN(InitJ2K,   "J2K",   "j2k,j2c")
TARVEX_UNUSED_PLUGIN(InitJP2,   "JP2",   "jp2")
TARVEX_UNUSED_PLUGIN(InitPFM,   "PFM",   "pfm")
TARVEX_UNUSED_PLUGIN(InitPICT,  "PICT",  "pct,pict,pic")
TARVEX_UNUSED_PLUGIN(InitRAW,   "RAW",   "3fr,arw,bay,cr2,crw,dcr,dng,erf,kdc,mrw,nef,orf,pef,raf,raw,rw2,sr2,srf,x3f")
TARVEX_UNUSED_PLUGIN(InitWEBP,  "WEBP",  "webp")
TARVEX_UNUSED_PLUGIN(InitJXR,   "JXR",   "jxr,wdp,hdp")
// clang-format on

void DLL_CALLCONV InitPNM(Plugin*, int) {}

// Called by FreeImage_Initialise where FreeImage builds its metadata tag
// tables (see src/CMakeLists.txt); the first metadata call builds them.
extern "C" void tarvex_freeimage_tag_tables_on_first_use() {}
