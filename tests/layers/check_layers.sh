#!/usr/bin/env bash
# check_layers.sh ROOT: checks ROOT/src against the layer order ROOT/CONTRIBUTING.md states
# (its first line with arrows under "## Layers": folders in backquotes, lowest first, one
# rank between arrows). A folder includes only itself and folders of lower ranks; only the
# top rank includes the toolkit (<wx/...>); each library of ROOT/src/CMakeLists.txt
# (pellax_FOLDER, pellax_image for core; pellax_core gathers them all) links only libraries of lower ranks, and every one
# whose headers it includes. Prints one line per broken rule; exit status 1 when any is.
set -uo pipefail
root=${1:?usage: check_layers.sh ROOT}
order=$(awk '/^## Layers/ { inside = 1; next } /^## / { inside = 0 } inside && /→/ { print; exit }' \
  "$root/CONTRIBUTING.md")
if [ -z "$order" ]; then
  echo "$root/CONTRIBUTING.md states no layer order (a line with arrows under '## Layers')"
  exit 1
fi

declare -A rank
top=0
while IFS= read -r part; do
  for name in $(grep -o '`[a-z_]*`' <<<"$part" | tr -d '`'); do
    rank[$name]=$top
  done
  top=$((top + 1))
done < <(sed 's/→/\n/g' <<<"$order")
top=$((top - 1))

failed=0
fail() {
  echo "$1"
  failed=1
}
lower_than() {  # the folders a folder of rank $1 may include besides itself
  local names=() n
  for n in "${!rank[@]}"; do
    [ "${rank[$n]}" -lt "$1" ] && names+=("$n")
  done
  [ ${#names[@]} -eq 0 ] && echo "(none)" || printf '%s\n' "${names[@]}" | sort | paste -sd, | sed 's/,/, /g'
}

declare -A includes  # "folder included" -> 1
for dir in "$root"/src/*/; do
  folder=$(basename "$dir")
  if [ -z "${rank[$folder]+x}" ]; then
    fail "src/$folder is in no layer of CONTRIBUTING.md"
    continue
  fi
  while IFS=: read -r file line text; do
    included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)\/.*/\1/' <<<"$text")
    [ "$included" = "$folder" ] && continue
    [ -z "${rank[$included]+x}" ] && continue
    includes["$folder $included"]=1
    if [ "${rank[$included]}" -ge "${rank[$folder]}" ]; then
      fail "${file#"$root"/}:$line: $folder includes $included/ ($folder may include: $(lower_than "${rank[$folder]}"))"
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$dir")
  if [ "${rank[$folder]}" -lt "$top" ]; then
    while IFS=: read -r file line _; do
      fail "${file#"$root"/}:$line: $folder includes the toolkit (only the front ends may)"
    done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*<wx/' "$dir")
  fi
done

# The link lines: each target_link_libraries call of a pellax_ library, joined to one line.
folder_of() { [ "$1" = image ] && echo core || echo "$1"; }
while read -r library linked; do
  [ "$library" = pellax_core ] && continue  # gathers the whole core for the front ends
  folder=$(folder_of "${library#pellax_}")
  [ -z "${rank[$folder]+x}" ] && continue
  for other in $linked; do
    [[ $other == pellax_* ]] || continue
    dependency=$(folder_of "${other#pellax_}")
    [ -z "${rank[$dependency]+x}" ] && continue
    declare "linked_${folder}_${dependency}=1"
    if [ "${rank[$dependency]}" -ge "${rank[$folder]}" ]; then
      fail "src/CMakeLists.txt: $library links $other, which is not below it"
    fi
  done
done < <(tr '\n' ' ' <"$root/src/CMakeLists.txt" | grep -oE 'target_link_libraries\(pellax_[a-z_]+[^)]*\)' |
  sed -E 's/target_link_libraries\((pellax_[a-z_]+)([^)]*)\)/\1 \2/')
for edge in "${!includes[@]}"; do
  read -r folder included <<<"$edge"
  [ "${rank[$folder]}" -ge "$top" ] && continue  # the front ends link the whole core
  if ! grep -qE "target_link_libraries\(pellax_$([ "$folder" = core ] && echo image || echo "$folder")[[:space:]]" \
    "$root/src/CMakeLists.txt"; then
    continue  # a folder without a library of its own
  fi
  name="linked_${folder}_${included}"
  if [ -z "${!name:-}" ]; then
    fail "src/CMakeLists.txt: pellax_$folder does not link pellax_$([ "$included" = core ] && echo image || echo "$included"), whose headers $folder includes"
  fi
done
exit $failed
