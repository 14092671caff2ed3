#!/usr/bin/env node
// Real games through a UCI client that checks every move with chess.js: Quarnel against
// itself (one side on two search threads) and against Glaurung at a fast clock, and a few
// Chess960 games against itself from random start positions (moves checked with chessops),
// the engine processes kept from game to game
// (ucinewgame and isready between games).  Any illegal or malformed move, time forfeit,
// crash or hang of Quarnel fails the test; the opponent's faults are reported, not held
// against Quarnel (Glaurung too loses on time now and then on a loaded machine).
//
//   node tests/games/game_test.mjs [--engine PATH] [--games N] [--tc BASE+INC]
//
// Needs `npm ci` in tools/play-match (chess.js, chessops) and Debian's glaurung.
import { existsSync } from 'node:fs';
import * as os from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomChess960Openings } from '../../tools/play-match/lib/chess960.mjs';
import { runMatch } from '../../tools/play-match/lib/match.mjs';
import { readOpenings, shuffled } from '../../tools/play-match/lib/openings.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const engine = resolve(argument('--engine', join(root, 'build/release/quarnel')));
const gamesPerMatch = Number(argument('--games', 10));
const [base, inc] = argument('--tc', '2+0.05').split('+').map(Number);
const glaurung = ['/usr/games/glaurung', '/usr/bin/glaurung'].find(existsSync);

if (!existsSync(engine)) {
  console.error(`no engine at ${engine}: build it first (cmake --workflow --preset test)`);
  process.exit(1);
}
if (!glaurung) {
  console.error('glaurung is not installed (Debian package glaurung)');
  process.exit(1);
}

// Both engines think in turn, so a game keeps one processor busy: one game per processor
// this process may run on (taskset, a container's limit), at most four.
const processors = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
const concurrency = Math.max(1, Math.min(4, processors));
const quarnelOptions = [['Threads', 1], ['Hash', 16]];
const settings = {
  games: gamesPerMatch,
  limits: { baseMs: base * 1000, incMs: (inc || 0) * 1000 },
  openings: shuffled(readOpenings(join(root, 'tools/play-match/openings.txt')), 20240611),
  concurrency,
  // The client's own delay (pipes, scheduling) counts against the engine, as in a GUI; a
  // small grace keeps a busy machine from deciding the game.
  timeMarginMs: 100,
  initTimeoutMs: 30000,
};

const chess960 = { variant: 'chess960', games: 4, openings: randomChess960Openings(2, 20240960) };
const matches = [
  ['Quarnel vs Quarnel', { command: engine, options: quarnelOptions, label: 'Quarnel A' },
   // The other side searches on two threads, so that real games also run the parallel search.
   { command: engine, options: [['Threads', 2], ['Hash', 16], ['Ponder', 'true']], label: 'Quarnel B' }],
  ['Quarnel vs Glaurung', { command: engine, options: quarnelOptions, label: 'Quarnel' },
   { command: glaurung, options: [['Threads', 1], ['Hash', 16], ['OwnBook', 'false'], ['Ponder', 'false']], label: 'Glaurung' }],
  ['Chess960 Quarnel vs Quarnel', { command: engine, options: quarnelOptions, label: 'Quarnel A' },
   { command: engine, options: quarnelOptions, label: 'Quarnel B' }, chess960],
];

let passed = 0, failed = 0;
for (const [title, one, two, variant = {}] of matches) {
  const started = Date.now();
  const results = await runMatch(one, two, {
    ...settings,
    ...variant,
    onGame(number, game) {
      const faulty = game.fault && (game.fault.engine === 'white' ? game.whiteName : game.blackName);
      const ours = faulty && faulty.startsWith('Quarnel');
      const fault = game.fault ? ` ${ours ? 'FAULT' : 'opponent fault'} ${game.fault.kind}: ${game.fault.text}` : '';
      console.log(`  ${title} game ${number}: ${game.whiteName} - ${game.blackName} ${game.result} ` +
                  `{${game.reason}} ${game.plies} plies${fault}`);
      if (ours) ++failed; else ++passed;
    },
  });
  const f = results.faults;
  console.log(`${title}: W/D/L ${results.w}/${results.d}/${results.l} in ${((Date.now() - started) / 1000).toFixed(0)} s; ` +
              `illegal ${f.illegal.length}, time forfeits ${f.time.length}, crashes ${f.crash.length}, failures ${f.failure.length}`);
}
console.log(`games: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
