# The Wine settings that every Windows program of the project runs with: the project's own prefix
# in its cache, never the user's ~/.wine or a WINEPREFIX of theirs, and no .NET or browser engine
# in it (installing them is most of the cost of a new prefix).
export WINEPREFIX=${XDG_CACHE_HOME:-$HOME/.cache}/corvana/wine
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
