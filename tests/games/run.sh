#!/usr/bin/env bash
# The game stage of CI: installs chess.js and chessops for the match client, checks the client
# against an engine that misbehaves on cue, checks the calibration tool's rating fit and its
# resumed runs, then plays the real games (tests/games/game_test.mjs) with the release engine.
# Extra arguments go to the game test (--engine PATH, --games N, --tc).
set -eu
cd "$(dirname "$0")/../.."
npm ci --prefix tools/play-match --no-audit --no-fund --loglevel=error
node tools/play-match/test/referee_test.mjs
node tools/calibrate/test/calibrate_test.mjs
node tests/games/game_test.mjs "$@"
