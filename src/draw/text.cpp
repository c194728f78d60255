// Fonts and text over pango: the raster text (no anti-aliasing, unblended) and
// the vector text (anti-aliased).
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/draw.h"

namespace tarvex::draw {

namespace {

// Font sizes are points at the 96 dots per inch of the desktop.
constexpr double kResolution = 96.0;

// The fontconfig names that stand for a class of fonts rather than a family.
// clang-format off
constexpr const char* kGenericFamilies[] = {
  "sans-serif", "serif", "monospace", "cursive", "fantasy", "system-ui", "emoji", "math", "fangsong",
};
// clang-format on

bool isGeneric(const FcChar8* family) {
  for (const char* generic : kGenericFamilies)
    if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(generic)) == 0) return true;
  return false;
}

// Family names compare as fontconfig compares them: blanks and case ignored.
bool sameFamily(const FcChar8* a, const FcChar8* b) {
  for (;; ++a, ++b) {
    while (*a == ' ') ++a;
    while (*b == ' ') ++b;
    if (FcToLower(*a) != FcToLower(*b)) return false;
    if (!*a) return true;
  }
}

bool hasFamily(FcPattern* match, const FcChar8* family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (sameFamily(name, family)) return true;
  return false;
}

// Raster text is hinted to whole pixels and drawn without anti-aliasing; vector
// text keeps its exact outlines and advances.
cairo_font_options_t* fontOptions(bool vector) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, vector ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_metrics(options, vector ? CAIRO_HINT_METRICS_OFF : CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(options, vector ? CAIRO_HINT_STYLE_NONE : CAIRO_HINT_STYLE_FULL);
  return options;
}

// A one-line layout of `text` in `font` for drawing with `cr`.
PangoLayout* makeLayout(cairo_t* cr, const DrawFont* font, const char* text, bool vector) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoContext* context = pango_layout_get_context(layout);
  cairo_font_options_t* options = fontOptions(vector);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, kResolution);
  pango_layout_context_changed(layout);
  pango_layout_set_font_description(layout, font->description);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  PangoAttrList* attributes = pango_attr_list_new();
  if (font->underline) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font->strikeOut) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  // Names of files in the text need not be valid UTF-8; pango wants it.
  gchar* valid = g_utf8_make_valid(text, -1);
  pango_layout_set_text(layout, valid, -1);
  g_free(valid);
  return layout;
}

// Runs `work` with a layout that only measures (on a 1 x 1 scratch surface).
template <typename Work>
auto withMeasuringLayout(const DrawFont* font, const char* text, bool vector, Work work) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = makeLayout(cr, font, text, vector);
  auto result = work(layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return result;
}

void setColour(cairo_t* cr, DrawColour colour) {
  cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0);
}

}  // namespace

bool familyAvailable(const char* family) {
  if (!family || !*family) return false;
  const auto* requested = reinterpret_cast<const FcChar8*>(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, requested);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  // The family itself and its stand-ins (metric aliases) are bound strongly
  // or as "same"; the fallbacks of every unknown name are bound weakly.
  bool found = match && isGeneric(requested);
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; match && !found && FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch;
       ++i)
    found = binding != FcValueBindingWeak && value.type == FcTypeString && hasFamily(match, value.u.s);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return found;
}

DrawFont* createFont(const DrawFontRequest& request) {
  if (request.points <= 0 || !familyAvailable(request.family)) return nullptr;
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, request.family);
  pango_font_description_set_size(description, std::min(request.points, 0x7FFF) * PANGO_SCALE);
  pango_font_description_set_weight(description, request.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description, request.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return new DrawFont{description, request.underline, request.strikeOut};
}

void releaseFont(DrawFont* font) {
  if (!font) return;
  pango_font_description_free(font->description);
  delete font;
}

DrawExtent measureText(const DrawFont* font, const char* text) {
  return withMeasuringLayout(font, text, false, [](PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return DrawExtent{logical.width, logical.height};
  });
}

double vectorTextWidth(const DrawFont* font, const char* text) {
  return withMeasuringLayout(font, text, true, [](PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE;
  });
}

void drawRasterText(DrawImage* image, const DrawFont* font, const char* text, int x, int y, DrawColour fore,
                    DrawColour back) {
  cairo_t* cr = cairo_create(image->surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  PangoLayout* layout = makeLayout(cr, font, text, false);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  setColour(cr, back);
  cairo_rectangle(cr, x, y, logical.width, logical.height);
  cairo_fill(cr);
  // With the source operator and whole-pixel coverage, glyph pixels take the
  // colour and alpha as they are.
  setColour(cr, fore);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
}

void drawVectorText(DrawImage* image, const DrawFont* font, const char* text, double x, double y,
                    DrawColour colour) {
  cairo_t* cr = cairo_create(image->surface);
  PangoLayout* layout = makeLayout(cr, font, text, true);
  setColour(cr, colour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
}

}  // namespace tarvex::draw
