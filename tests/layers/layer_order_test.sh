#!/usr/bin/env bash
# The layer check on small trees of its own: a tree that keeps the order passes, and each
# broken rule (an upward or sideways include, the toolkit below the front ends, a missing or
# upward link, a folder in no layer) fails, naming the file and the rule.
set -uo pipefail
check=${1:?usage: layer_order_test.sh CHECK_SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A tree of three ranks: core and util, colour, io and display; then gui at the top.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src"/{core,util,colour,io,display,gui}
  printf '## Layers\n\n`core`, `util` → `colour` → `display`, `io` → `gui`. Nothing includes upwards.\n\n## Names\n' \
    >"$work/tree/CONTRIBUTING.md"
  printf '#include "core/a.h"\n' >"$work/tree/src/core/a.h"
  printf '#include "core/a.h"\n' >"$work/tree/src/colour/c.h"
  printf '#include "colour/c.h"\n#include "core/a.h"\n' >"$work/tree/src/io/i.cpp"
  printf '#include "colour/c.h"\n' >"$work/tree/src/display/d.h"
  printf '#include <wx/frame.h>\n#include "io/i.h"\n' >"$work/tree/src/gui/g.cpp"
  cat >"$work/tree/src/CMakeLists.txt" <<'CMAKE'
target_link_libraries(pellax_colour PUBLIC pellax_image)
target_link_libraries(pellax_io PUBLIC pellax_colour
  pellax_image PRIVATE PNG::PNG)
target_link_libraries(pellax_display PUBLIC pellax_colour)
target_link_libraries(pellax_core INTERFACE pellax_io pellax_display)
CMAKE
}

# name | shell edit of the tree | text the report must hold ("" : the check passes)
cases=(
  'the order kept||'
  'an upward include|printf "#include \"io/i.h\"\n" >>src/colour/c.h|src/colour/c.h:2: colour includes io/'
  'a sideways include|printf "#include \"display/d.h\"\n" >>src/io/i.cpp|src/io/i.cpp:3: io includes display/'
  'the toolkit below the front ends|printf "#include <wx/image.h>\n" >>src/display/d.h|src/display/d.h:2: display includes the toolkit'
  'an included layer not linked|sed -i "s/pellax_colour PUBLIC pellax_image/pellax_colour PUBLIC/" src/CMakeLists.txt|pellax_colour does not link pellax_image'
  'an upward link|printf "target_link_libraries(pellax_display PUBLIC pellax_io)\n" >>src/CMakeLists.txt|pellax_display links pellax_io, which is not below it'
  'a folder in no layer|mkdir src/extra|src/extra is in no layer'
  'no order stated|sed -i "s/→/->/g" CONTRIBUTING.md|states no layer order'
)
for row in "${cases[@]}"; do
  IFS='|' read -r name edit expected <<<"$row"
  make_tree
  (cd "$work/tree" && eval "$edit")
  report=$(bash "$check" "$work/tree")
  status=$?
  if [ -z "$expected" ]; then
    if [ $status -ne 0 ]; then
      echo "FAILED: $name: the check refused a tree that keeps the order: $report"
      failed=1
    fi
  elif [ $status -eq 0 ] || ! grep -qF -- "$expected" <<<"$report"; then
    echo "FAILED: $name: expected a refusal saying '$expected', got status $status: $report"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "layer check: every case as expected"
exit $failed
