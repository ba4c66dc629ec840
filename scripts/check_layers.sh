#!/usr/bin/env bash
# Layer check: the map of ARCHITECTURE.md held where it is written, naming the file, the line and what
# breaks it. Usage: check_layers.sh [ROOT]
#
# The folders are the layers: kezcode/ the platform, gui/ the gui, and src/net, src/engine and
# src/shell the game's. Each folder's CMakeLists.txt makes its library with vb_layer, which compiles
# the files of the folder and gives that folder alone to include; the library compiles against the
# folders of the libraries it links. So the CMake files are the map, and this check holds them to it:
# - each library links only what its layer may use (the table `links` below), and no CMake file of
#   the layers adds an include or link folder of its own (include_directories, -I and the like);
# - every source file under kezcode/, gui/ and src/ is compiled by a library (a file in a sub-folder
#   would be left out without a word);
# - every include, in any form (#include, #import, #include_next, with comments or a line break
#   between its parts, or "%:" for "#"), reaches only the layers its file may use (the table `uses`
#   below, a header counting with everything it includes in turn): the parts of the engine told apart
#   by file name, GL (the GL headers and the platform's drawing: kez_gfx, kez_gfx-tex, kez_font) and
#   SDL (its headers) as layers of their own. No include may climb out with "..", name an absolute
#   path or a macro, or search past its layer's folders (#include_next); an engine file of no known
#   part is refused, so that a new module of the engine is placed on purpose.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

cmakes=$(find kezcode gui src -name CMakeLists.txt | sort)
sources=$(find kezcode gui src -type f \( -name '*.h' -o -name '*.cc' -o -name '*.c' \) | sort)
{
  for f in CMakeLists.txt $cmakes; do echo "CMAKE $f"; done
  sed 's/^/FILE /' <<<"$sources"
} | awk -v root="$root" '
# ---- the map
BEGIN {
  layer_of_library["kezutil"] = "platform"
  layer_of_library["kezgui"] = "gui"
  layer_of_library["vantornet"] = "net"
  layer_of_library["vantorengine"] = "engine"
  layer_of_library["vantorshell"] = "shell"
  # What each target may link: the libraries of the layers below it that it may use, and the system
  # libraries it needs.
  links["kezutil"] = " PkgConfig::SDL2 PkgConfig::STB PkgConfig::GLEW OpenGL::GL "
  links["kezgui"] = " kezutil "
  links["vantornet"] = " kezutil PkgConfig::ENET "
  links["vantorengine"] = " kezutil kezgui vantornet "
  links["vantorshell"] = " vantorengine PkgConfig::LUA PkgConfig::SQLITE "
  links["vantor"] = " vantorshell "
  # What the files of each layer may include, their own layer included. The shell, with the mods,
  # may use every layer.
  uses["platform"] = " platform gl sdl "
  uses["gui"] = " gui platform gl sdl "
  uses["net"] = " net platform "
  uses["sim"] = " sim fleet platform "
  uses["host"] = " host platform "
  uses["fleet"] = " fleet sim host platform sdl "  # its sounds go through the platform, over SDL audio
  uses["sync"] = " sync sim fleet host view net platform "
  uses["view"] = " view sim host fleet sync paint gl platform "
  uses["paint"] = " paint sim host fleet view gui gl platform "
  status = 0
}
function fail(message) {
  print message
  status = 1
}

# The layer of a path (a source file, or the header an include resolves to); "" when unknown.
function layer_of(p,    dir, lib) {
  sub(/_internal\.h$/, ".h", p)  # an internal header belongs to the layer of its module
  if (p ~ /^kezcode\/util\/kez_(gfx|gfx-tex|font)\./ || p ~ /^<GL\//) return "gl"
  if (p ~ /^<SDL/) return "sdl"
  if (p ~ /^<enet\//) return "net"  # the transport belongs to the network layer
  if (p ~ /^<(lua|lauxlib|lualib|sqlite3)/) return "shell"  # the runtime and database of the mods
  if (p ~ /^</) return "system"
  dir = p
  sub(/\/[^\/]*$/, "", dir)
  if (!(dir in library_of_folder)) return ""
  lib = layer_of_library[library_of_folder[dir]]
  if (lib != "engine") return lib
  sub(/^.*\//, "", p)
  if (p ~ /^(vantor\.h|vantor_world\.|vantor_step\.|vantor_planet_style\.)/) return "sim"
  if (p ~ /^vantor_host\./) return "host"
  if (p ~ /^vantor_fleet\./) return "fleet"
  if (p ~ /^vantor_(client|server)\./) return "sync"
  if (p ~ /^vantor_(paint|planet_paint|batch|hud)\./) return "paint"
  if (p ~ /^vantor_view\./) return "view"
  return ""
}

# ---- the CMake files: commands joined whole, comments dropped

function cmake_read(file,    line, n, text, depth, start, c, i, cmd) {
  dir = file
  if (dir !~ /\//) dir = "."
  else sub(/\/[^\/]*$/, "", dir)
  text = ""
  depth = 0
  n = 0
  while ((getline line < file) > 0) {
    n++
    sub(/#.*/, "", line)
    if (text == "") start = n
    text = text " " line
    for (i = 1; i <= length(line); i++) {
      c = substr(line, i, 1)
      if (c == "(") depth++
      if (c == ")") depth--
    }
    if (depth > 0 || text !~ /\)/) {
      if (text ~ /^[[:space:]]*$/) text = ""
      continue
    }
    cmake_command(file, start, dir, text)
    text = ""
  }
  close(file)
}
function cmake_command(file, line, dir, text,    name, args, n, a, i, where, lib, folder) {
  gsub(/[[:space:]]+/, " ", text)
  sub(/^ /, "", text)
  if (!match(text, /^[A-Za-z_]+ ?\(/)) return
  name = tolower(substr(text, 1, RLENGTH))
  sub(/ ?\($/, "", name)
  args = substr(text, RLENGTH + 1)
  sub(/\) ?$/, "", args)
  n = split(args, a, " ")
  where = file ":" line ": "
  if (text ~ /(^| |")-(I|isystem|iquote|idirafter|include)/)
    fail(where "-I and the like add include folders past the map: a library sees its own folder and those of what it links")
  if (name == "vb_layer") {
    if (n == 1) a[n = 2] = "."
    for (i = 2; i <= n; i++) {
      folder = a[i] == "." ? dir : dir "/" a[i]
      library_of_folder[folder] = a[1]
      include_folders = include_folders " " folder
    }
  } else if (name == "include_directories" || name == "link_libraries" || name == "link_directories" ||
             name == "target_link_directories") {
    fail(where name " adds folders past the map: a library sees its own folder and those of what it links")
  } else if (name == "target_include_directories") {
    if (file != "CMakeLists.txt" || args != "${library} PUBLIC ${includes}")
      fail(where "target_include_directories gives " a[1] " folders past the map: vb_layer gives each library its own")
  } else if (name == "add_executable" || name == "add_library") {
    for (i = 2; i <= n; i++) if (a[i] ~ /\.(cc|c)$/) compiled[dir "/" a[i]] = 1
  } else if (name == "target_link_libraries") {
    lib = a[1]
    for (i = 2; i <= n; i++) {
      if (a[i] ~ /^(PUBLIC|PRIVATE|INTERFACE)$/) continue
      if (!(lib in links)) fail(where lib " is no library of the map: add it to ARCHITECTURE.md and scripts/check_layers.sh")
      else if (!index(links[lib], " " a[i] " "))
        fail(where lib " links " a[i] ": it may link only" links[lib])
    }
  }
}

# ---- the sources: every directive, with comments dropped and continued lines joined

function strip_comments(line,    out, i, c, two, quote) {
  out = ""
  quote = ""
  for (i = 1; i <= length(line); i++) {
    c = substr(line, i, 1)
    two = substr(line, i, 2)
    if (in_comment) {
      if (two == "*/") { in_comment = 0; i++; out = out " " }
      continue
    }
    if (quote != "") {
      out = out c
      if (c == "\\") { out = out substr(line, i + 1, 1); i++ }
      else if (c == quote) quote = ""
      continue
    }
    if (two == "/*") { in_comment = 1; i++; continue }
    if (two == "//") break
    if (c == "\"" || c == "'\''") quote = c
    out = out c
  }
  return out
}
function source_read(file,    line, n, logical, start, text) {
  n = 0
  in_comment = 0
  pending_text = ""
  logical = ""
  while ((getline line < file) > 0) {
    n++
    if (logical == "" && !in_comment) start = n
    if (line ~ /\\$/) {  # a continued line: its break is no break
      logical = logical substr(line, 1, length(line) - 1)
      continue
    }
    logical = logical line
    if (logical ~ /\/\*|\*\/|\/\/|"/ || in_comment) {
      text = strip_comments(logical)
      if (in_comment) {  # a comment that goes on joins this line to the one where it ends
        pending_text = pending_text text
        logical = ""
        continue
      }
      logical = pending_text text
      pending_text = ""
    }
    directive(file, start, logical)
    logical = ""
  }
  close(file)
}
function directive(file, line, text,    kind, name, shown_text, j) {
  if (!match(text, /^[[:space:]]*(#|%:)[[:space:]]*(include_next|include|import)[^A-Za-z0-9_]/) &&
      !match(text, /^[[:space:]]*(#|%:)[[:space:]]*(include_next|include|import)$/))
    return
  kind = text
  sub(/^[[:space:]]*(#|%:)[[:space:]]*/, "", kind)
  match(kind, /^[a-z_]+/)
  name = substr(kind, RLENGTH + 1)
  kind = substr(kind, 1, RLENGTH)
  if (kind == "include_next") {
    fail(file ":" line ": #include_next searches past the include folders of its layer")
    return
  }
  sub(/^[[:space:]]*/, "", name)
  if (!match(name, /^("[^"]*"|<[^>]*>)/)) {
    fail(file ":" line ": includes " name ": a macro include, which this check cannot follow")
    return
  }
  shown_text = substr(name, 1, RLENGTH)
  name = substr(name, 2, RLENGTH - 2)
  if (name ~ /(^|\/)\.\.\//) fail(file ":" line ": includes " shown_text ": \"..\" leaves the include folders")
  if (name ~ /^\//) fail(file ":" line ": includes " shown_text ": an absolute path leaves the include folders")
  j = ++count[file]
  at[file, j] = line
  shown[file, j] = shown_text
  pending[file, j] = name
}

# Where an include is found: beside the file, then in the include folders of the libraries.
function resolve(file, name,    dir, n, i, dirs) {
  dir = file
  sub(/\/[^\/]*$/, "", dir)
  n = split(dir include_folders, dirs, " ")
  for (i = 1; i <= n; i++) if ((dirs[i] "/" name) in exists) return dirs[i] "/" name
  return "<" name ">"
}
# The first file reached from path (itself first, then what it includes in turn) whose layer the
# allowed list does not hold; "" when none.
function reach(path, allowed,    i, found, layer) {
  if (path in seen) return ""
  seen[path] = 1
  layer = layer_of(path)
  if (layer != "system" && !index(allowed, " " layer " ")) return path
  for (i = 1; i <= count[path]; i++) if ((found = reach(target[path, i], allowed)) != "") return found
  return ""
}

$1 == "CMAKE" { cmake_read($2); next }
$1 == "FILE" { files[++nfiles] = $2; exists[$2] = 1; next }
END {
  for (i = 1; i <= nfiles; i++) {
    f = files[i]
    from = layer_of(f)
    if (from == "") fail(f ": no layer: put it in a layer'"'"'s folder, or give an engine file'"'"'s prefix a part in ARCHITECTURE.md and scripts/check_layers.sh")
    if (f ~ /\.(cc|c)$/ && !(f in compiled)) {
      dir = f
      sub(/\/[^\/]*$/, "", dir)
      if (!(dir in library_of_folder) || f ~ /\/main\.cc$/)
        fail(f ": no library compiles it: put it in the folder of its layer'"'"'s library (vb_layer)")
    }
    source_read(f)
  }
  for (key in pending) {
    split(key, k, SUBSEP)
    target[key] = resolve(k[1], pending[key])
  }
  for (file in count) {
    from = layer_of(file)
    if (!(from in uses)) continue
    for (i = 1; i <= count[file]; i++) {
      delete seen
      found = reach(target[file, i], uses[from])
      if (found == "") continue
      via = found == target[file, i] ? "" : ", which reaches " found
      fail(file ":" at[file, i] ": includes " shown[file, i] via ": the " from " layer may use only" uses[from])
    }
  }
  if (status == 0) print "layers: every library, source and include keeps to the map"
  exit status
}'
