#!/usr/bin/env bash
# The layer check refuses every break of the map a newcomer could make: each is made in a scratch
# copy of the tree, which the check must refuse with the line that names it; the copy as it is must
# pass. Usage: check_layers_test.sh ROOT
set -euo pipefail
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fresh() {
  rm -rf "$scratch/tree"
  mkdir "$scratch/tree"
  cp -r "$root/CMakeLists.txt" "$root/kezcode" "$root/gui" "$root/src" "$scratch/tree/"
}

# refused WHAT EXPECTED: after the break made by the commands on standard input, the check fails
# and says EXPECTED.
refused() {
  local what=$1 expected=$2 out
  fresh
  (cd "$scratch/tree" && bash)
  if out=$(bash "$root/scripts/check_layers.sh" "$scratch/tree" 2>&1); then
    echo "NOT REFUSED: $what"
    failures=$((failures + 1))
  elif ! grep -qF -- "$expected" <<<"$out"; then
    echo "REFUSED WITHOUT SAYING \"$expected\": $what"
    echo "$out"
    failures=$((failures + 1))
  fi
}

fresh
bash "$root/scripts/check_layers.sh" "$scratch/tree" >/dev/null || { echo "the tree as it is fails the check"; exit 1; }

# What the CMake files say.
refused "the gui links the network" "gui/CMakeLists.txt:4: kezgui links vantornet" <<<'
  echo "target_link_libraries(kezgui PUBLIC vantornet)" >> gui/CMakeLists.txt'
refused "the engine is given the shell's folder" "target_include_directories gives vantorengine" <<<'
  echo "target_include_directories(vantorengine PUBLIC \${CMAKE_SOURCE_DIR}/src/shell)" >> src/engine/CMakeLists.txt'
refused "the engine is given it over two lines" "target_include_directories gives vantorengine" <<<'
  printf "target_include_directories(vantorengine\n  PRIVATE ../shell)\n" >> src/engine/CMakeLists.txt'
refused "the engine is given it as a flag" "-I and the like add include folders" <<<'
  echo "target_compile_options(vantorengine PRIVATE -I\${CMAKE_SOURCE_DIR}/src/shell)" >> src/engine/CMakeLists.txt'
refused "every library is given it" "include_directories adds folders past the map" <<<'
  echo "include_directories(src/shell)" >> CMakeLists.txt'
refused "the network links the gui's system library" "vantornet links PkgConfig::LUA" <<<'
  echo "target_link_libraries(vantornet PRIVATE PkgConfig::LUA)" >> src/net/CMakeLists.txt'

# Sources that no library compiles.
refused "a file in a sub-folder of a layer" "src/shell/extra/x.cc: no library compiles it" <<<'
  mkdir src/shell/extra && echo "int x;" > src/shell/extra/x.cc'
refused "a second main beside the engine" "src/engine/main.cc: no library compiles it" <<<'
  echo "int main() {}" > src/engine/main.cc'

# Every form of include.
for form in '#import "game.h"' '#  include "game.h"' '#/* why */include "game.h"' '%:include "game.h"' \
  '# \
include "game.h"' '/* a comment
 that ends here */ #include "game.h"'; do
  refused "the view includes the shell as: $form" 'includes "game.h": the view layer may use only' <<<"
    printf '%s\n' '$form' >> src/engine/vantor_view.cc"
done
refused "an include that climbs out" '"../shell/game.h": ".." leaves the include folders' <<<'
  echo "#include \"../shell/game.h\"" >> src/engine/vantor_world.cc'
refused "an absolute include" 'an absolute path leaves the include folders' <<<'
  echo "#include \"/usr/include/stdio.h\"" >> src/net/net.cc'
refused "a macro include" 'a macro include' <<<'
  echo "#include SHELL_HEADER" >> src/net/net.cc'
refused "#include_next" '#include_next searches past' <<<'
  echo "#include_next <string>" >> src/net/net.cc'

# What each part of the engine may use: not only what it may not.
refused "the view uses the network" 'includes "net.h": the view layer may use only' <<<'
  echo "#include \"net.h\"" >> src/engine/vantor_view.cc'
refused "the view uses SDL" 'includes <SDL.h>: the view layer may use only' <<<'
  echo "#include <SDL.h>" >> src/engine/vantor_view.cc'
refused "sync uses SDL" 'includes <SDL.h>: the sync layer may use only' <<<'
  echo "#include <SDL.h>" >> src/engine/vantor_server.cc'
refused "the simulation uses the transport" 'includes <enet/enet.h>: the sim layer may use only' <<<'
  echo "#include <enet/enet.h>" >> src/engine/vantor_step.cc'
refused "the gui uses the mods' runtime" 'includes <lua5.2/lua.h>: the gui layer may use only' <<<'
  echo "#include <lua5.2/lua.h>" >> gui/gui.cc'
refused "an engine file of no known part" 'src/engine/vantor_ai.cc: no layer' <<<'
  echo "int ai;" > src/engine/vantor_ai.cc'

[ "$failures" -eq 0 ] || exit 1
echo "check_layers: every break tried is refused"
