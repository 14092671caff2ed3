#!/usr/bin/env node
// The rating fit on results with a known answer (exact ones, and synthetic games drawn from
// known ratings), the choice of anchors, the level syntax, and a run of the tool against an
// engine that plays random moves: the results file is resumed, not played again.
//   node tools/calibrate/test/calibrate_test.mjs
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ANCHOR_RATINGS, bracketOf } from '../lib/anchors.mjs';
import { bootstrapIntervals, eloOfScore, fitRatings, seededRandom } from '../lib/fit.mjs';
import { missingGames, parseLevel } from '../lib/plan.mjs';

let passed = 0, failed = 0;
const check = (ok, what) => {
  if (ok) ++passed; else { ++failed; console.log(`FAIL ${what}`); }
};
const near = (x, y, tolerance) => Math.abs(x - y) <= tolerance;
const C = Math.LN10 / 400;

// n games of a against b with the given wins, draws and losses of a.
const results = (a, b, wins, draws, losses) => [
  ...Array(wins).fill({ a, b, score: 1 }), ...Array(draws).fill({ a, b, score: 0.5 }), ...Array(losses).fill({ a, b, score: 0 }),
];
const anchors = (...pairs) => new Map(pairs);

// Exact answers.
{
  // Half the points against anchors 200 apart, as many games against each: midway.
  const even = fitRatings([...results('L', 'A', 5, 0, 5), ...results('L', 'B', 5, 0, 5)], anchors(['A', 1600], ['B', 1800])).get('L');
  check(near(even.elo, 1700, 1e-6), `half the points between 1600 and 1800 is 1700 (${even.elo})`);
  // 75% of decisive games against one anchor: +190.85, with the binomial standard error.
  const three = fitRatings(results('L', 'A', 30, 0, 10), anchors(['A', 1500])).get('L');
  const se = 1 / (C * Math.sqrt(40 * 0.75 * 0.25));
  check(near(three.elo, 1500 + eloOfScore(0.75), 1e-6) && near(three.se, se, 1e-6) && near(three.high - three.low, 2 * 1.96 * se, 1e-6),
        `75% against 1500 (${three.elo} +- ${three.se})`);
  // One model: a level that met only another level gets its rating through it, and B's
  // uncertainty widens A's interval.
  const chain = fitRatings([...results('A', 'B', 30, 0, 10), ...results('B', 'X', 20, 0, 20)], anchors(['X', 2000]));
  check(near(chain.get('B').elo, 2000, 1e-6) && near(chain.get('A').elo, 2000 + eloOfScore(0.75), 1e-6),
        `a rating through another level (${chain.get('A').elo})`);
  check(chain.get('A').se > chain.get('B').se && chain.get('A').se > three.se, 'the interval of a rating through another level is wider');
  // Draws make results vary less: the same score with half the games drawn narrows the interval
  // by the square root of the variance ratio.
  const decisive = fitRatings(results('L', 'A', 10, 0, 10), anchors(['A', 1600])).get('L');
  const drawn = fitRatings(results('L', 'A', 5, 10, 5), anchors(['A', 1600])).get('L');
  check(near(drawn.elo, 1600, 1e-6) && near(drawn.se / decisive.se, Math.sqrt(0.5), 1e-6), 'draws narrow the interval');
}

// Every game won or lost: no finite fit, a one-sided bound at which the run has a 5% chance;
// the other players are fitted as before.
{
  const fit = fitRatings([...results('W', 'A', 10, 0, 0), ...results('Z', 'A', 0, 0, 10), ...results('L', 'A', 6, 0, 4)], anchors(['A', 1500]));
  const bound = eloOfScore(0.05 ** 0.1);
  check(fit.get('W').bound === 'above' && fit.get('W').elo === Infinity && near(fit.get('W').low, 1500 + bound, 1e-6),
        `all wins: above ${fit.get('W').low}`);
  check(fit.get('Z').bound === 'below' && near(fit.get('Z').high, 1500 - bound, 1e-6), `all losses: below ${fit.get('Z').high}`);
  check(fit.get('L').bound === null && near(fit.get('L').elo, 1500 + eloOfScore(0.6), 1e-6), 'the others are fitted as before');
}

// Synthetic games from known ratings, draws the more frequent the closer the players.
function game(a, b, ra, rb, random) {
  const p = 1 / (1 + 10 ** ((rb - ra) / 400));
  const draw = 0.4 * (1 - Math.abs(2 * p - 1));
  const x = random();
  return { a, b, score: x < p - draw / 2 ? 1 : x < p + draw / 2 ? 0.5 : 0 };
}
function levelGames(name, truth, gamesPerAnchor, random) {
  return bracketOf(truth).flatMap((skill) => Array.from({ length: gamesPerAnchor },
    () => game(name, `S${skill}`, truth, ANCHOR_RATINGS[skill], random)));
}
const table = new Map(ANCHOR_RATINGS.map((r, skill) => [`S${skill}`, r]));

{
  const random = seededRandom(29);
  const truths = { low: 1450, middle: 1990, high: 2650, top: 2890 };
  const games = Object.entries(truths).flatMap(([name, truth]) => levelGames(name, truth, 1000, random));
  const fit = fitRatings(games, table);
  for (const [name, truth] of Object.entries(truths)) {
    const r = fit.get(name);
    check(Math.abs(r.elo - truth) < 3 * r.se && r.se < 15, `synthetic ${name}: ${truth} fitted ${r.elo.toFixed(1)} +- ${r.se.toFixed(1)}`);
  }
  // The bootstrap agrees with the Fisher interval on a large sample.
  const boot = bootstrapIntervals(games.filter((g) => g.a === 'middle'), table, 300, seededRandom(5)).get('middle');
  const r = fit.get('middle');
  check(near((boot.high - boot.low) / (r.high - r.low), 1, 0.15) && near((boot.high + boot.low) / 2, r.elo, 5),
        `bootstrap ${boot.low.toFixed(0)}..${boot.high.toFixed(0)} against ${r.low.toFixed(0)}..${r.high.toFixed(0)}`);
}

// Coverage: over many calibrations of 150 games the 95% interval holds the true rating about
// 95% of the time.
{
  const random = seededRandom(1729);
  const truth = 1800, runs = 400;
  let covered = 0;
  for (let run = 0; run < runs; ++run) {
    const r = fitRatings(levelGames('L', truth, 75, random), table).get('L');
    if (r.low <= truth && truth <= r.high) ++covered;
  }
  check(covered / runs >= 0.92 && covered / runs <= 0.98, `coverage of the 95% interval: ${(100 * covered / runs).toFixed(1)}%`);
}

// The anchors that bracket a target.
{
  const cases = [[1250, [0, 1]], [1320, [0, 1]], [1400, [0, 1]], [1608, [2, 3]], [1800, [3, 4]], [2204, [5, 6]],
                 [2400, [6, 7]], [2800, [10, 11]], [2923, [11, 12]], [3100, [11, 12]]];
  for (const [target, expected] of cases) check(JSON.stringify(bracketOf(target)) === JSON.stringify(expected), `bracket of ${target}`);
}

// Levels: options, the tool's own words, and the mistakes.
{
  const elo = parseLevel('UCI_LimitStrength=true, UCI_Elo=1600');
  check(elo.target === 1600 && elo.options.length === 2 && elo.options[1][0] === 'UCI_Elo', 'UCI_Elo is the target');
  const own = parseLevel('name=weak,Skill Level=3,nodes=2000,anchors=2/3 4,target=1700');
  check(own.name === 'weak' && JSON.stringify(own.options) === '[["Skill Level","3"]]' && own.limits.nodes === 2000 &&
        JSON.stringify(own.anchors) === '[2,3,4]' && own.target === 1700, 'name, caps, anchors and target are not options');
  check(parseLevel('Skill Level=5').target === null, 'no target without UCI_Elo');
  for (const bad of ['Skill Level', 'nodes=-5', 'depth=x', 'anchors=13', 'target=high'])
    check((() => { try { parseLevel(bad); return false; } catch { return true; } })(), `"${bad}" is refused`);
}

// The games missing from the results: whole pairs against every anchor, less those played.
{
  const played = [{ type: 'game', level: 'x', tc: '60+0.6', anchor: 2, pair: 0, levelWhite: true },
                  { type: 'game', level: 'x', tc: '60+0.6', anchor: 2, pair: 0, levelWhite: false },
                  { type: 'game', level: 'x', tc: '10+0.1', anchor: 3, pair: 0, levelWhite: true },
                  { type: 'game', level: 'y', tc: '60+0.6', anchor: 3, pair: 0, levelWhite: true }];
  const jobs = missingGames('x', '60+0.6', [2, 3], 3, played);
  check(jobs.length === 6 && !jobs.some((j) => j.anchor === 2 && j.pair === 0) &&
        jobs.filter((j) => j.anchor === 3 && j.pair === 0).length === 2, `missing games (${jobs.length})`);
}

// The tool itself, against random movers as both the engine and the anchor.
{
  const here = dirname(fileURLToPath(import.meta.url));
  const fake = `node ${join(here, '../../play-match/test/fake_engine.mjs')} good`;
  const dir = mkdtempSync(join(tmpdir(), 'calibrate-'));
  const results = join(dir, 'r.jsonl');
  const run = (...extra) => spawnSync('node', [join(here, '../calibrate.mjs'), '--results', results, '--engine', fake, '--anchor', fake,
    '--tc', '2+0.05', '--maxplies', '16', '--concurrency', '2', ...extra], { encoding: 'utf8' });
  const gameRecords = () => readFileSync(results, 'utf8').split('\n').filter((l) => l.includes('"type":"game"')).map((l) => JSON.parse(l));
  const pgnGames = () => (readFileSync(join(dir, 'r.pgn'), 'utf8').match(/^\[Event /gm) ?? []).length;

  const first = run('--level', 'UCI_Elo=1700', '--games', '2');
  const games = gameRecords();
  check(first.status === 0 && games.length === 4 && pgnGames() === 4, `first run: 4 games (status ${first.status} ${first.stderr})`);
  check(new Set(games.map((g) => `${g.anchor}${g.levelWhite}`)).size === 4 && games.every((g) => g.anchor === 2 || g.anchor === 3),
        'both colours against both bracketing anchors');
  check(/UCI_Elo=1700 +2\+0\.05 +4 +50\.0% +\d+ +\d+\.\.\d+ +1700/.test(first.stdout), 'the report has the level');
  const again = run('--level', 'UCI_Elo=1700', '--games', '2');
  check(again.status === 0 && gameRecords().length === 4 && /\b0 games to play/.test(again.stdout), 'a second run plays nothing');
  const more = run('--level', 'UCI_Elo=1700', '--games', '4');
  check(gameRecords().length === 8 && pgnGames() === 8 && /\b4 games to play/.test(more.stdout), 'more games per anchor: only the new ones');
  const other = run('--level', 'name=UCI_Elo=1700,UCI_Elo=1800', '--games', '2');
  check(other.status === 2 && /other options/.test(other.stderr), 'the same name for another level is refused');
  const probe = run('--level', 'name=unknown,Skill Level=1', '--games', '2', '--probe-games', '2', '--probe-anchor', '5');
  check(probe.status === 0 && /probing with 2 games against Skill 5/.test(probe.stdout) &&
        readFileSync(results, 'utf8').includes('"type":"bracket","level":"unknown"'), 'a level without a target is probed first');
  const report = execFileSync('node', [join(here, '../calibrate.mjs'), '--results', results, '--report'], { encoding: 'utf8' });
  check(/One logistic fit of 12 games/.test(report) && /^unknown /m.test(report), 'the report alone fits what the file holds');
  // A level that lost nearly every game against both of its anchors is told which to play.
  const lopsided = join(dir, 'lopsided.jsonl');
  const record = (anchor, pair, levelScore) => JSON.stringify({ type: 'game', level: 'x', tc: '60+0.6', anchor, pair, levelWhite: true,
    result: '*', levelScore, fault: null, plies: 80, seconds: 10, anchorMoves: 40, anchorShortMoves: 0 });
  writeFileSync(lopsided, [...Array.from({ length: 10 }, (_, i) => record(8, i, i === 0 ? 1 : 0)),
                           ...Array.from({ length: 10 }, (_, i) => record(9, i, 0))].join('\n') + '\n');
  const note = execFileSync('node', [join(here, '../calibrate.mjs'), '--results', lopsided, '--report'], { encoding: 'utf8' });
  check(/^x @ 60\+0\.6: the rating is outside its anchors \(2596\.\.2703\); measure it against Skill 4 and 5/m.test(note),
        `a rating outside its anchors is pointed out (${note.split('\n').find((l) => l.startsWith('x @')) ?? ''})`);
  rmSync(dir, { recursive: true, force: true });
}

console.log(`calibrate: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
