#!/usr/bin/env node
// The match client against an engine that misbehaves on cue: each fault must be caught,
// charged to the right engine, and must not keep the match from finishing.
//   node tools/play-match/test/referee_test.mjs
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Chess } from 'chess.js';
import { goLine, START_FEN } from '../lib/game.mjs';
import { runMatch } from '../lib/match.mjs';
import { parseOpening } from '../lib/openings.mjs';
import { gamePgn } from '../lib/pgn.mjs';
import { matchStatistics } from '../lib/stats.mjs';

const fake = (mode) => ({ command: `node ${join(dirname(fileURLToPath(import.meta.url)), 'fake_engine.mjs')} ${mode}`, options: [], label: mode });
let passed = 0, failed = 0;
const check = (ok, what) => {
  if (ok) ++passed; else { ++failed; console.log(`FAIL ${what}`); }
};

// mode of engine 2, the fault kind expected in both games, and whether engine 1 wins them.
const cases = [
  ['illegal', 'illegal'], ['nullmove', 'illegal'], ['crash', 'crash'], ['late', 'time'],
  ['silent', 'time'], ['noready', 'failure'],
];
const settings = { games: 2, limits: { baseMs: 1000, incMs: 0 }, openings: [parseOpening('1. e4 e5')],
                   concurrency: 2, timeMarginMs: 100, initTimeoutMs: 1500, hangTimeoutMs: 1500 };
await Promise.all(cases.map(async ([mode, kind]) => {
  const r = await runMatch(fake('good'), fake(mode), settings);
  check(r.faults[kind].length === 2 && r.faults[kind].every((f) => f.engine === mode), `${mode}: two ${kind} faults of the misbehaving engine`);
  check(r.w === 2 && r.l === 0, `${mode}: the good engine wins both games (W/D/L ${r.w}/${r.d}/${r.l})`);
}));

// Random movers (cut at 120 plies); the PGN replays to the same final position.
{
  const r = await runMatch(fake('good'), fake('good'), { ...settings, limits: { depth: 1 }, games: 4, maxPlies: 120 });
  check(Object.values(r.faults).every((list) => list.length === 0), 'good engines: no faults');
  for (const game of r.games) {
    const replay = new Chess();
    replay.loadPgn(gamePgn(game, { event: 't', round: game.number, whiteName: 'a', blackName: 'b', timeControl: '-' }));
    check(replay.fen() === game.finalFen, `game ${game.number}: the PGN replays to the final position`);
    check(game.openingFen === START_FEN && game.openingSan.join(' ') === 'e4 e5', `game ${game.number}: the opening is kept`);
  }
}

// A repeating time control: movestogo counts down to the control, where the base time is
// given again; the lowest clock a side had is kept.
{
  const limits = { baseMs: 1000, incMs: 0, movesPerControl: 3 };
  check(goLine(limits, { w: 900, b: 1000 }, true, 2) === 'go wtime 900 btime 1000 winc 0 binc 0 movestogo 2',
        'goLine writes movestogo');
  const r = await runMatch(fake('good'), fake('good'), { ...settings, limits, games: 2, maxPlies: 20 });
  check(Object.values(r.faults).every((list) => list.length === 0), 'moves/time control: no faults');
  check(r.games.every((g) => g.lowestClockMs.w > 0 && g.lowestClockMs.w < 1000), 'the lowest clock is kept');
}

// Elo: an even score is 0; 75% is about +191; a clean sweep has no finite margin.
{
  const even = matchStatistics(10, 0, 10), three = matchStatistics(30, 0, 10), sweep = matchStatistics(5, 0, 0);
  check(even.elo === 0 && even.margin > 0 && Math.abs(even.los - 0.5) < 1e-9, 'even score');
  check(Math.abs(three.elo - 190.85) < 0.1 && three.margin > 0 && three.los > 0.99, '75% score');
  check(sweep.elo === Infinity && sweep.margin === Infinity, 'clean sweep');
}

console.log(`referee: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
