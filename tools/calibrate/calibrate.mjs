#!/usr/bin/env node
// Measures levels of strength of a UCI engine on the scale of Stockfish 15.1's skill levels:
// plays each level against the anchors that bracket it, writes every game and a results file
// that a later run resumes, and rates all levels with one fit.  See --help and README.md.
import { appendFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runMatch } from '../play-match/lib/match.mjs';
import { readOpenings, shuffled } from '../play-match/lib/openings.mjs';
import { gamePgn } from '../play-match/lib/pgn.mjs';
import { parseTimeControl } from '../play-match/lib/time_control.mjs';
import { ANCHOR_RATINGS, anchorDepth, anchorName, bracketOf } from './lib/anchors.mjs';
import { bootstrapIntervals, fitRatings, seededRandom } from './lib/fit.mjs';
import { checkSameLevel, fitInput, missingGames, parseAnchors, parseLevel, playerName, readRecords } from './lib/plan.mjs';

const HELP = `Usage: calibrate.mjs --results FILE --engine CMD --level SPEC [--level SPEC ...] --tc BASE+INC [options]
       calibrate.mjs --results FILE --report

Plays every level of the engine against the two anchors (Stockfish at Skill Level L, searched
with go depth L+1) whose ratings bracket the level's target, N games against each, then fits
one logistic model to every game in the results file with the anchors held at their ratings
and prints each level's Elo with its 95% interval.  A run that finds games of the same level,
clock, anchor and opening in the results file plays only the missing ones.

  --results FILE          results, one JSON record a line; resumed when it exists
  --pgn FILE              every game (default: the results file with .pgn for its extension)
  --engine CMD            the engine under test (run by sh)
  --engine-name NAME      its name in the PGN (default: the command's file name)
  --opt NAME=VALUE        UCI option for every level, e.g. Threads=1, Hash=64; repeatable
  --level SPEC            a level: comma-separated UCI options NAME=VALUE, and the words
                          name=, target=ELO (default: UCI_Elo), anchors=A/B/..,
                          depth=, nodes=, movetime= (caps beside the clock); repeatable
  --tc [MOVES/]BASE[+INC] the clock in seconds (60+0.6, 10+0.1); both sides play on it
  --games N               games of a level against each of its anchors (default 76)
  --anchors LIST          anchor skill levels for every level without its own (10,11,12)
  --probe-games N         probe games of a level without a target (default 8)
  --probe-anchor S        the skill level probed first (default 6)
  --anchor CMD            the anchor engine (default /usr/games/stockfish)
  --anchor-opt NAME=VALUE UCI option of the anchor (after Threads=1, Hash=16); repeatable
  --concurrency K         games at once (default 1)
  --openings FILE         openings (default: play-match's openings.txt), shuffled with
  --seed N                (default 1)
  --timemargin MS         grace past zero before a flag falls (default 50)
  --maxplies N            draw after N plies (default none)
  --report                play nothing: fit and print what the results file holds
  --bootstrap N           also a percentile bootstrap interval from N refits
  --json                  print the ratings as one JSON line at the end
  --verbose               log the UCI traffic to stderr
Exit status: 0, 1 when an engine was at fault in a game of this run, 2 for bad arguments.`;

function parseArguments(argv) {
  const a = { opt: [], anchorOpt: [['Threads', '1'], ['Hash', '16']], levels: [], games: 76, probeGames: 8, probeAnchor: 6,
              anchor: '/usr/games/stockfish', concurrency: 1, seed: 1, timeMarginMs: 50, bootstrap: 0 };
  const value = (i) => {
    if (i + 1 >= argv.length) usage(`${argv[i]} needs a value`);
    return argv[i + 1];
  };
  const option = (text) => {
    const at = text.indexOf('=');
    return at < 0 ? [text, undefined] : [text.slice(0, at), text.slice(at + 1)];
  };
  const whole = (text, flag, least = 1) => {
    const n = Number(text);
    if (!Number.isInteger(n) || n < least) usage(`${flag} takes a whole number of at least ${least}`);
    return n;
  };
  for (let i = 0; i < argv.length; ++i) {
    const word = argv[i];
    switch (word) {
      case '--results': a.results = value(i++); break;
      case '--pgn': a.pgn = value(i++); break;
      case '--engine': a.engine = value(i++); break;
      case '--engine-name': a.engineName = value(i++); break;
      case '--opt': a.opt.push(option(value(i++))); break;
      case '--level':
        try { a.levels.push(parseLevel(value(i++))); } catch (error) { usage(error.message); }
        break;
      case '--tc': {
        const clock = parseTimeControl(value(i++));
        if (!clock) usage('--tc takes [MOVES/]BASE[+INC], the times in seconds');
        a.tc = clock.text;
        a.clock = clock.limits;
        break;
      }
      case '--games': a.games = whole(value(i++), word); break;
      case '--anchors':
        try { a.anchors = parseAnchors(value(i++), word); } catch (error) { usage(error.message); }
        break;
      case '--probe-games': a.probeGames = whole(value(i++), word); break;
      case '--probe-anchor': a.probeAnchor = whole(value(i++), word, 0); break;
      case '--anchor': a.anchor = value(i++); break;
      case '--anchor-opt': a.anchorOpt.push(option(value(i++))); break;
      case '--concurrency': a.concurrency = whole(value(i++), word); break;
      case '--openings': a.openings = value(i++); break;
      case '--seed': a.seed = whole(value(i++), word, 0); break;
      case '--timemargin': a.timeMarginMs = whole(value(i++), word, 0); break;
      case '--maxplies': a.maxPlies = whole(value(i++), word); break;
      case '--report': a.report = true; break;
      case '--bootstrap': a.bootstrap = whole(value(i++), word); break;
      case '--json': a.json = true; break;
      case '--verbose': a.verbose = true; break;
      case '--help': console.log(HELP); process.exit(0);
      default: usage(`unknown argument ${word}`);
    }
  }
  if (!a.results) usage('--results is needed');
  if (a.probeAnchor >= ANCHOR_RATINGS.length) usage(`--probe-anchor takes a skill level 0..${ANCHOR_RATINGS.length - 1}`);
  if (!a.report) {
    if (!a.engine || !a.levels.length || !a.tc) usage('--engine, --level and --tc are needed to play');
    if (new Set(a.levels.map((l) => l.name)).size !== a.levels.length) usage('two levels have the same name');
  }
  a.pgn ??= a.results.replace(/\.[^./]*$/, '') + '.pgn';
  a.engineName ??= basename(a.engine?.split(/\s+/)[0] ?? 'engine');
  return a;
}

function usage(message) {
  console.error(`calibrate: ${message}\n\n${HELP}`);
  process.exit(2);
}

const a = parseArguments(process.argv.slice(2));
let records;
try {
  records = readRecords(a.results);
  for (const level of a.levels) checkSameLevel(level, records);
} catch (error) {
  usage(error.message);
}
const record = (r) => {
  records.push(r);
  appendFileSync(a.results, JSON.stringify(r) + '\n');
};
let faultsThisRun = 0;
let openings;
try {
  if (!a.report) openings = shuffled(readOpenings(a.openings ?? join(dirname(fileURLToPath(import.meta.url)), '../play-match/openings.txt')), a.seed);
} catch (error) {
  usage(error.message);
}

if (!a.report) {
  const resumed = records.some((r) => r.type === 'game');
  for (const level of a.levels) {
    if (!records.some((r) => r.type === 'level' && r.name === level.name))
      record({ type: 'level', name: level.name, options: level.options, limits: level.limits, target: level.target });
  }
  console.log(`Results in ${a.results}${resumed ? ' (resumed)' : ''}, games in ${a.pgn}; clock ${a.tc}`);

  // Probes first, for the levels whose anchors nothing tells yet.
  const anchorsOf = new Map();
  const probing = [];
  for (const level of a.levels) {
    const chosen = level.anchors ?? a.anchors ??
      records.find((r) => r.type === 'bracket' && r.level === level.name && r.tc === a.tc)?.anchors ??
      (level.target !== null ? bracketOf(level.target) : null);
    if (chosen) anchorsOf.set(level.name, chosen); else probing.push(level);
  }
  for (const level of probing) anchorsOf.set(level.name, await probe(level));
  const perLevel = a.levels.map((level) => missingGames(level.name, a.tc, anchorsOf.get(level.name), a.games, records));
  // Level by level in turns, so that a run stopped early leaves every level with some games.
  const jobs = [];
  for (let i = 0; perLevel.some((list) => i < list.length); ++i) for (const list of perLevel) if (i < list.length) jobs.push(list[i]);
  for (const level of a.levels) console.log(`${level.name}: anchors ${anchorsOf.get(level.name).map((s) => `Skill ${s} (${ANCHOR_RATINGS[s]})`).join(', ')}`);
  console.log(`${jobs.length} games to play, ${a.concurrency} at once`);
  await playAll(jobs);

  // A probe: games against one anchor, then against one three levels further while the level
  // wins (or loses) them all; the rating fitted to them picks the bracket.
  async function probe(level) {
    let skill = a.probeAnchor;
    for (let round = 0; ; ++round) {
      console.log(`${level.name}: probing with ${a.probeGames} games against Skill ${skill}`);
      await playAll(missingGames(level.name, a.tc, [skill], a.probeGames, records));
      const { games, fixed } = fitInput(records.filter((r) => r.type !== 'game' || (r.level === level.name && r.tc === a.tc)));
      const fit = fitRatings(games, fixed).get(playerName(level.name, a.tc));
      const next = fit.bound === 'above' ? Math.min(ANCHOR_RATINGS.length - 1, skill + 3)
        : fit.bound === 'below' ? Math.max(0, skill - 3) : null;
      if (next === null || next === skill || round === 3) {
        const estimate = fit.bound === 'above' ? fit.low : fit.bound === 'below' ? fit.high : fit.elo;
        const anchors = bracketOf(estimate);
        record({ type: 'bracket', level: level.name, tc: a.tc, anchors, estimate: Math.round(estimate) });
        return anchors;
      }
      skill = next;
    }
  }
}

async function playAll(jobs) {
  let next = 0;
  const levels = new Map(a.levels.map((l) => [l.name, l]));
  async function worker() {
    while (next < jobs.length) {
      const job = jobs[next++];
      const level = levels.get(job.level);
      const levelSetup = { command: a.engine, options: [...a.opt, ...level.options], label: `${a.engineName} ${level.name}`,
                           limits: level.limits };
      const anchorSetup = { command: a.anchor, options: [...a.anchorOpt, ['Skill Level', String(job.anchor)]],
                            label: anchorName(job.anchor), limits: { depth: anchorDepth(job.anchor) } };
      const opening = openings[job.pair % openings.length];
      const started = Date.now();
      const r = await runMatch(job.levelWhite ? levelSetup : anchorSetup, job.levelWhite ? anchorSetup : levelSetup, {
        games: 1, limits: a.clock, openings: [opening], concurrency: 1, timeMarginMs: a.timeMarginMs, maxPlies: a.maxPlies,
        log: a.verbose ? (line) => console.error(line) : null,
      });
      const game = r.games[0];
      const seconds = (Date.now() - started) / 1000;
      const levelScore = game.result === '1/2-1/2' ? 0.5 : (game.result === '1-0') === job.levelWhite ? 1 : 0;
      // The side of each played move, and how many of the anchor's fell short of its depth.
      const firstWhite = (game.openingFen.split(' ')[1] !== 'b') === (game.openingSan.length % 2 === 0);
      const anchorMoves = game.played.filter((_, i) => ((i % 2 === 0) === firstWhite) !== job.levelWhite);
      const fault = game.fault ? { kind: game.fault.kind, by: (game.fault.engine === 'white') === job.levelWhite ? 'level' : 'anchor',
                                   text: game.fault.text } : null;
      if (fault) ++faultsThisRun;
      record({ type: 'game', ...job, result: game.result, levelScore, reason: game.reason, fault, plies: game.plies,
               seconds: Math.round(seconds * 10) / 10, anchorMoves: anchorMoves.length,
               anchorShortMoves: anchorMoves.filter((m) => m.depth !== null && m.depth < anchorDepth(job.anchor)).length });
      const white = job.levelWhite ? levelSetup.label : anchorSetup.label, black = job.levelWhite ? anchorSetup.label : levelSetup.label;
      appendFileSync(a.pgn, gamePgn(game, { event: `calibrate ${job.level}`, round: `${job.pair + 1}.${job.levelWhite ? 1 : 2}`,
                                           whiteName: white, blackName: black, timeControl: a.tc }));
      console.log(`${white} vs ${black}: ${game.result} {${game.reason}} ${seconds.toFixed(1)} s`);
    }
  }
  await Promise.all(Array.from({ length: Math.min(a.concurrency, jobs.length) }, worker));
}

// The report: one fit of every game in the results file.
const { games, fixed } = fitInput(records);
const fit = fitRatings(games, fixed);
const boot = a.bootstrap ? bootstrapIntervals(games, fixed, a.bootstrap, seededRandom(a.seed)) : null;
const gameRecords = records.filter((r) => r.type === 'game');
const targets = new Map(records.filter((r) => r.type === 'level').map((r) => [r.name, r.target]));
const round = (x) => (Number.isFinite(x) ? String(Math.round(x)) : x > 0 ? 'inf' : '-inf');
console.log(`\nOne logistic fit of ${games.length} games, the anchors at Stockfish's 2023 ratings of its skill levels; draws ` +
            `count half; 95% intervals from the Fisher information with the observed spread of results` +
            (boot ? `, and from ${a.bootstrap} bootstrap refits` : ''));
const rows = [];
for (const [player, r] of fit) {
  const mine = gameRecords.filter((g) => playerName(g.level, g.tc) === player);
  const { level, tc } = mine[0];
  const target = targets.get(level);
  const interval = r.bound === 'above' ? `above ${round(r.low)}` : r.bound === 'below' ? `below ${round(r.high)}`
    : `${round(r.low)}..${round(r.high)}`;
  const versus = [...new Set(mine.map((g) => g.anchor))].sort((x, y) => x - y).map((skill) => {
    const list = mine.filter((g) => g.anchor === skill);
    const count = (s) => list.filter((g) => g.levelScore === s).length;
    return `Skill ${skill} ${count(1)}/${count(0.5)}/${count(0)}`;
  }).join(', ');
  const b = boot?.get(player);
  rows.push({ level, tc, games: r.games, score: r.points / r.games, elo: r.elo, se: r.se ?? null, low: r.low, high: r.high,
              bound: r.bound, target, bootstrap: b ?? null, versus, interval });
}
rows.sort((x, y) => (x.tc === y.tc ? (x.target ?? x.elo) - (y.target ?? y.elo) : x.tc < y.tc ? -1 : 1));
console.log(['level'.padEnd(24), 'clock'.padEnd(7), 'games'.padStart(5), 'score'.padStart(6), 'Elo'.padStart(5),
             '95% interval'.padStart(13), boot ? 'bootstrap'.padStart(11) : null, 'target'.padStart(6), ' W/D/L against'].filter((x) => x !== null).join(' '));
for (const row of rows) {
  console.log([row.level.padEnd(24), row.tc.padEnd(7), String(row.games).padStart(5), `${(100 * row.score).toFixed(1)}%`.padStart(6),
               round(row.elo).padStart(5), row.interval.padStart(13),
               boot ? (row.bootstrap ? `${round(row.bootstrap.low)}..${round(row.bootstrap.high)}` : '-').padStart(11) : null,
               (row.target === null || row.target === undefined ? '-' : String(row.target)).padStart(6), ` ${row.versus}`]
    .filter((x) => x !== null).join(' '));
}
// A rating well outside the anchors that most of a level's games were against (a quarter of
// them or more each) comes mostly from lopsided games: other anchors would measure it better.
for (const row of rows) {
  const mine = gameRecords.filter((g) => g.level === row.level && g.tc === row.tc);
  const main = [...new Set(mine.map((g) => g.anchor))].filter((skill) => 4 * mine.filter((g) => g.anchor === skill).length >= mine.length)
    .map((skill) => ANCHOR_RATINGS[skill]);
  const low = Math.min(...main), high = Math.max(...main);
  if (!(row.elo >= low - 50 && row.elo <= high + 50)) {
    const better = bracketOf(Number.isFinite(row.elo) ? row.elo : row.elo > 0 ? high + 1 : low - 1);
    console.log(`${row.level} @ ${row.tc}: the rating is outside its anchors (${low}..${high}); ` +
                `measure it against Skill ${better.join(' and ')} (anchors=${better.join('/')})`);
  }
}
// Pace and the anchors' depth: what the planning of a longer run needs.
console.log('\nGames by anchor and clock: mean seconds of a game, mean plies, anchor moves that stopped short of depth L+1, faults');
const pace = new Map();
for (const g of gameRecords) {
  const key = `${g.anchor}|${g.tc}`;
  const p = pace.get(key) ?? { anchor: g.anchor, tc: g.tc, games: 0, seconds: 0, plies: 0, moves: 0, short: 0, faults: 0 };
  p.games += 1; p.seconds += g.seconds; p.plies += g.plies; p.moves += g.anchorMoves; p.short += g.anchorShortMoves;
  if (g.fault) p.faults += 1;
  pace.set(key, p);
}
for (const p of [...pace.values()].sort((x, y) => x.anchor - y.anchor || (x.tc < y.tc ? -1 : 1))) {
  console.log(`  ${anchorName(p.anchor).padEnd(30)} ${p.tc.padEnd(7)} ${String(p.games).padStart(4)} games, ` +
              `${(p.seconds / p.games).toFixed(1)} s, ${Math.round(p.plies / p.games)} plies, ` +
              `short ${p.moves ? (100 * p.short / p.moves).toFixed(1) : '0.0'}%, faults ${p.faults}`);
}
for (const g of gameRecords.filter((r) => r.fault)) console.log(`  fault (${g.fault.by}, ${g.level} vs Skill ${g.anchor}): ${g.fault.text}`);
if (a.json) {
  console.log(JSON.stringify(rows.map((r) => ({ level: r.level, tc: r.tc, games: r.games, score: r.score, bound: r.bound,
    elo: Number.isFinite(r.elo) ? r.elo : null, low: Number.isFinite(r.low) ? r.low : null, high: Number.isFinite(r.high) ? r.high : null,
    target: r.target ?? null, bootstrap: r.bootstrap }))));
}
process.exit(faultsThisRun ? 1 : 0);
