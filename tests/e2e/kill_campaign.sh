#!/usr/bin/env bash
# A seeded handful of the kill campaign (tools/kill-campaign.sh): two hard
# kills of each kind of update, each followed by the checks of the folder,
# the state cache and the next run.
set -euo pipefail
bash "$VELMORA_SOURCE/tools/kill-campaign.sh" 10 20261216
