# The generated bash completion, driven as bash drives it: options, keyword
# values (typed in any case, one list per format for compression), output
# formats, files and folders.
source "$(dirname "$0")/common.sh"
script=$build/doc/bash-completion/tarvex
[[ -f $script ]] || fail "no completion script at $script"

mkdir -p "$sandbox/work/shots" "$sandbox/work/settings"
touch "$sandbox/work/shot.bmp" "$sandbox/work/shot notes.txt"
cd "$sandbox/work"

# The offers for the command line $1 with the cursor at its end, one a line,
# sorted. Words are split at blanks and at "=" as bash does by default.
offers() (
  set +eu
  source "$script"
  COMP_LINE=$1 COMP_POINT=${#1} COMP_WORDBREAKS=${2:-$' \t\n"\'><=;|&(:'}
  read -ra COMP_WORDS <<< "${1//=/ = }"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _tarvex
  printf '%s\n' "${COMPREPLY[@]}" | sort
)

expect() {  # expect LINE "OFFER OFFER ..." [WORDBREAKS]
  local got
  got=$(offers "$1" "${3:-}" | tr '\n' ' ')
  [[ "$got" == "$2 " ]] || fail "completing \"$1\": got \"$got\", expected \"$2 \""
}

expect "tarvex --jpg-q" "--jpg-quality="
expect "tarvex --flip-h" "--flip-horizontal"
expect "tarvex -q" "-q"
expect "tarvex --jpg-save-as=PRO" "PROGRESSIVE"
expect "tarvex --resize-algorithm=b" "BICUBIC BILINEAR BOX BSPLINE"
expect "tarvex --bmp-compression=" "NONE RLE"
expect "tarvex --png-compression=z" "ZLIB1 ZLIB6 ZLIB9"
expect "tarvex -c " "jpg"
expect "tarvex --conversion=j" "jpg"
expect "tarvex --exists=" "FAIL OVERWRITE RENAME SKIP UPDATE"
expect "tarvex -o sh" "shots"
expect "tarvex --output=se" "settings"
expect "tarvex -i shot" "shot notes.txt shot.bmp shots"
expect "tarvex --jpg-save-as=S" "--jpg-save-as=SIMPLE --jpg-save-as=STANDARD" $' \t\n'
echo "completion test passed"
