#!/usr/bin/env bash
# Past Windows' 260 characters: the fresh install with a resumed partial
# file, the second start and the self-update (update_nginx.sh), then the
# crash recovery (crash_recovery.sh, fewer kills), all in a game folder of
# 200 characters whose files' full paths pass 300.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export VELMORA_E2E_GAME_CHARS=200
bash "$here/update_nginx.sh"
VELMORA_CRASH_KILLS="${VELMORA_LONG_CRASH_KILLS:-6}" bash "$here/crash_recovery.sh"
