#!/usr/bin/env node
// Plays a match between two UCI engines for strength measurement; every move is checked by
// chess.js (chessops for Chess960).  See --help.
import { appendFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomChess960Openings } from './lib/chess960.mjs';
import { runMatch } from './lib/match.mjs';
import { readOpenings, shuffled } from './lib/openings.mjs';
import { gamePgn } from './lib/pgn.mjs';
import { VARIANTS } from './lib/referee.mjs';
import { formatElo, matchStatistics } from './lib/stats.mjs';
import { parseTimeControl } from './lib/time_control.mjs';

const HELP = `Usage: play-match.mjs --engine1 CMD --engine2 CMD (--tc BASE+INC | --movetime MS | --depth D | --nodes N) [options]

Plays games in pairs (the same opening with colours swapped) and prints each result, then the
score, W/D/L, the Elo difference of engine 1 with its 95% error margin, the likelihood of
superiority, and every fault (illegal move, time forfeit, crash, failure to answer).

  --engine1 CMD, --engine2 CMD  engine command lines (run by sh)
  --opt1 NAME=VALUE, --opt2 ... UCI option for engine 1 / 2; repeatable
  --name1 NAME, --name2 NAME    labels (default: the command; then the engine's id name)
  --games N                     number of games (default 2)
  --tc [MOVES/]BASE[+INC]       clock in seconds, e.g. 10+0.1 or 60; with MOVES/ the base
                                time comes again after every MOVES moves (40/60, 10/1.5)
  --movetime MS, --depth D, --nodes N
                                caps on every search of both engines, alone or
                                beside the clock (then sent with the clock times)
  --limit1 KEY=VALUE, --limit2 ...
                                a cap of engine 1 / 2 alone: depth=D, nodes=N or
                                movetime=MS; repeatable, replaces the same cap of
                                --depth/--nodes/--movetime; on a clock the capped
                                engine gets both (go depth D wtime ... btime ...)
                                and its clock runs as the other's
  --openings FILE               FEN/EPD lines or move sequences, one per line
                                (default: openings.txt beside this script)
  --seed N                      use the openings in a shuffled order, reproducible with N
  --variant standard|chess960   chess960: UCI_Chess960 set on both engines, every move
                                checked by chessops, each pair of games from a random
                                Chess960 start position (drawn with --seed; --openings
                                gives FEN records instead)
  --concurrency K               games played at once (default 1)
  --pgn FILE                    write every game to FILE as it finishes
  --timemargin MS               grace past zero before a flag falls (default 50)
  --adjudicate                  end games early by agreeing engine scores
  --maxplies N                  draw after N plies (default none)
  --json                        print the result as one JSON line at the end
  --verbose                     log the UCI traffic to stderr
Exit status: 0 for a finished match, 1 when any engine was at fault, 2 for bad arguments.`;

function parseArguments(argv) {
  const a = { opt1: [], opt2: [], limits: {}, limit1: {}, limit2: {}, games: 2, concurrency: 1, timeMarginMs: 50, openings: null, variant: 'standard' };
  const value = (i) => {
    if (i + 1 >= argv.length) usage(`${argv[i]} needs a value`);
    return argv[i + 1];
  };
  for (let i = 0; i < argv.length; ++i) {
    const word = argv[i];
    switch (word) {
      case '--engine1': a.engine1 = value(i++); break;
      case '--engine2': a.engine2 = value(i++); break;
      case '--name1': a.name1 = value(i++); break;
      case '--name2': a.name2 = value(i++); break;
      case '--opt1': case '--opt2': {
        const text = value(i++);
        const at = text.indexOf('=');
        a[word.slice(2)].push(at < 0 ? [text, undefined] : [text.slice(0, at), text.slice(at + 1)]);
        break;
      }
      case '--games': a.games = Number(value(i++)); break;
      case '--tc': {
        const clock = parseTimeControl(value(i++));
        if (!clock) usage('--tc takes [MOVES/]BASE[+INC], the times in seconds');
        delete a.limits.movesPerControl;
        Object.assign(a.limits, clock.limits);
        a.clockText = clock.text;
        break;
      }
      case '--movetime': case '--depth': case '--nodes':
        Object.assign(a.limits, searchCap(word.slice(2), value(i++), word));
        break;
      case '--limit1': case '--limit2': {
        const text = value(i++);
        const at = text.indexOf('=');
        Object.assign(a[word.slice(2)], searchCap(text.slice(0, at), at < 0 ? '' : text.slice(at + 1), word));
        break;
      }
      case '--openings': a.openings = value(i++); break;
      case '--seed': a.seed = Number(value(i++)); break;
      case '--variant': a.variant = value(i++); break;
      case '--concurrency': a.concurrency = Number(value(i++)); break;
      case '--pgn': a.pgn = value(i++); break;
      case '--timemargin': a.timeMarginMs = Number(value(i++)); break;
      case '--adjudicate': a.adjudicate = true; break;
      case '--maxplies': a.maxPlies = Number(value(i++)); break;
      case '--json': a.json = true; break;
      case '--verbose': a.verbose = true; break;
      case '--help': console.log(HELP); process.exit(0);
      default: usage(`unknown argument ${word}`);
    }
  }
  if (!a.engine1 || !a.engine2) usage('--engine1 and --engine2 are needed');
  for (const which of [1, 2]) {
    if (!Object.keys({ ...a.limits, ...a[`limit${which}`] }).length)
      usage(`engine ${which} has no limit: give --tc, --movetime, --depth or --nodes, or --limit${which}`);
  }
  // The PGN TimeControl tag: the clock, or else the caps that both engines share.
  const capsText = (caps) => Object.entries(caps).map(([key, v]) => `${key === 'movetimeMs' ? 'movetime' : key} ${v}`).join(', ');
  a.timeControl = a.clockText ?? (capsText(a.limits) || '-');
  if (!(a.games >= 1) || !(a.concurrency >= 1)) usage('--games and --concurrency take positive numbers');
  if (!VARIANTS.includes(a.variant)) usage(`--variant takes ${VARIANTS.join(' or ')}`);
  return a;
}

// One search cap from the command line: depth, nodes or movetime (milliseconds).
function searchCap(key, text, flag) {
  const name = { depth: 'depth', nodes: 'nodes', movetime: 'movetimeMs' }[key];
  if (!name) usage(`${flag} takes depth=D, nodes=N or movetime=MS`);
  if (!/^[1-9]\d*$/.test(text)) usage(`${flag}: the ${key} is a positive whole number`);
  return { [name]: Number(text) };
}

function usage(message) {
  console.error(`play-match: ${message}\n\n${HELP}`);
  process.exit(2);
}

const a = parseArguments(process.argv.slice(2));
const here = dirname(fileURLToPath(import.meta.url));
let openings;
if (a.variant === 'chess960' && !a.openings) {
  // A seed drawn here when none was given, printed so that the match can be played again.
  const seed = a.seed ?? Math.floor(Math.random() * 2 ** 31) + 1;
  if (a.seed === undefined) console.log(`Chess960 start positions drawn with --seed ${seed}`);
  openings = randomChess960Openings(Math.ceil(a.games / 2), seed);
} else {
  openings = readOpenings(a.openings ?? join(here, 'openings.txt'), a.variant);
  if (a.seed !== undefined) openings = shuffled(openings, a.seed);
}
if (a.pgn) writeFileSync(a.pgn, '');

const results = await runMatch(
  { command: a.engine1, options: a.opt1, label: a.name1, limits: a.limit1 },
  { command: a.engine2, options: a.opt2, label: a.name2, limits: a.limit2 },
  {
    games: a.games, limits: a.limits, openings, variant: a.variant, concurrency: a.concurrency,
    timeMarginMs: a.timeMarginMs, adjudicate: a.adjudicate, maxPlies: a.maxPlies,
    log: a.verbose ? (line) => console.error(line) : null,
    onGame(number, game) {
      console.log(`Game ${number} (${game.whiteName} vs ${game.blackName}): ${game.result} {${game.reason}}`);
      if (a.pgn) appendFileSync(a.pgn, gamePgn(game, { event: 'play-match', round: number, whiteName: game.whiteName,
                                                      blackName: game.blackName, timeControl: a.timeControl }));
    },
  });

const name1 = results.names[1], name2 = results.names[2];
const s = matchStatistics(results.w, results.d, results.l);
const faults = Object.entries(results.faults).map(([kind, list]) => {
  const where = list.length ? ` [${list.slice(0, 5).map((f) => `${f.engine} g${f.game}`).join(', ')}]` : '';
  return `${kind} ${list.length}${where}`;
}).join(', ');
console.log(`${name1} vs ${name2}: games ${s.games}, W/D/L ${results.w}/${results.d}/${results.l}, ` +
            `score ${(100 * s.score).toFixed(1)}%, Elo ${formatElo(s)} (95%), LOS ${(100 * s.los).toFixed(1)}%; faults: ${faults}`);
for (const list of Object.values(results.faults)) for (const f of list) console.log(`  game ${f.game}: ${f.text}`);
if (a.limits.baseMs !== undefined) {
  const ms = (t) => (Number.isFinite(t) ? `${Math.round(t)} ms` : 'none');
  console.log(`Lowest clock left after a move: ${name1} ${ms(results.lowestClockMs[1])}, ${name2} ${ms(results.lowestClockMs[2])}`);
}
if (a.json) {
  console.log(JSON.stringify({ engine1: name1, engine2: name2, games: s.games, w: results.w, d: results.d, l: results.l,
    score: s.score, elo: Number.isFinite(s.elo) ? s.elo : null, margin: Number.isFinite(s.margin) ? s.margin : null,
    los: s.los, faults: Object.fromEntries(Object.entries(results.faults).map(([k, v]) => [k, v.length])),
    lowestClockMs: Object.fromEntries([1, 2].map((k) => [k === 1 ? name1 : name2,
      Number.isFinite(results.lowestClockMs[k]) ? Math.round(results.lowestClockMs[k]) : null])) }));
}
process.exit(Object.values(results.faults).some((list) => list.length) ? 1 : 0);
