#!/usr/bin/env node
// The match client against an engine that misbehaves on cue: each fault must be caught,
// charged to the right engine, and must not keep the match from finishing.
//   node tools/play-match/test/referee_test.mjs
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Chess } from 'chess.js';
import { Chess as Chess960Position } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { parseSan } from 'chessops/san';
import { chess960StartFen, randomChess960Openings } from '../lib/chess960.mjs';
import { goLine, START_FEN } from '../lib/game.mjs';
import { runMatch } from '../lib/match.mjs';
import { parseOpening } from '../lib/openings.mjs';
import { gamePgn } from '../lib/pgn.mjs';
import { createReferee } from '../lib/referee.mjs';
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

// Limits of each engine's own: the capped engine gets its cap, with the clock times when there
// is a clock, in both colours, while the other gets what both share; the capped engine's clock
// runs too and it still loses on time when it oversteps.
{
  const clock = { baseMs: 1000, incMs: 10 };
  const onClock = /^go wtime \d+ btime \d+ winc 10 binc 10$/;
  // limits shared, caps of engine 1 / engine 2, mode of engine 1, the go lines each must get.
  const limitCases = [
    [clock, { depth: 6 }, {}, 'good', /^go depth 6 wtime \d+ btime \d+ winc 10 binc 10$/, onClock],
    [clock, {}, { nodes: 2000, movetimeMs: 300 }, 'good', onClock, /^go nodes 2000 movetime 300 wtime \d+ btime \d+ winc 10 binc 10$/],
    [{ depth: 3 }, { nodes: 500 }, {}, 'good', /^go depth 3 nodes 500$/, /^go depth 3$/],
    [{}, { depth: 2 }, { movetimeMs: 40 }, 'good', /^go depth 2$/, /^go movetime 40$/],
    [clock, { depth: 6 }, {}, 'late', /^go depth 6 wtime/, onClock],
  ];
  await Promise.all(limitCases.map(async ([limits, caps1, caps2, mode1, go1, go2], n) => {
    const received = { one: [], two: [] };
    const log = (line) => {
      const m = /^(one|two) < (go .*)$/.exec(line);
      if (m) received[m[1]].push(m[2]);
    };
    const r = await runMatch({ ...fake(mode1), label: 'one', limits: caps1 }, { ...fake('good'), label: 'two', limits: caps2 },
                             { ...settings, limits, games: 2, maxPlies: 12, log });
    const what = `limits case ${n + 1}`;
    check(received.one.length >= 4 && received.one.every((line) => go1.test(line)), `${what}: engine 1 gets ${go1} (${received.one[0]})`);
    check(received.two.length >= 4 && received.two.every((line) => go2.test(line)), `${what}: engine 2 gets ${go2} (${received.two[0]})`);
    if (mode1 === 'late') check(r.faults.time.length === 2 && r.l === 2, `${what}: the capped engine loses on time`);
    else check(Object.values(r.faults).every((list) => list.length === 0), `${what}: no faults`);
    if (limits.baseMs) check(r.lowestClockMs[1] < 1000 && r.lowestClockMs[2] < 1000, `${what}: both clocks run`);
  }));
}

// Chess960 start positions: Scharnagl's numbers, all 960 different, each a position chessops
// accepts with the king between its rooks.
{
  check(chess960StartFen(518) === 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1', 'position 518 is the standard one');
  check(chess960StartFen(0) === 'bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1', 'position 0');
  const all = Array.from({ length: 960 }, (_, n) => chess960StartFen(n));
  check(new Set(all).size === 960, '960 different start positions');
  check(all.every((fen) => Chess960Position.fromSetup(parseFen(fen).unwrap()).isOk), 'chessops accepts every start position');
  check(all.every((fen) => /^[^k]*r[^k]*k[^r]*r/.test(fen.split('/')[0])), 'the king stands between the rooks');
  const drawn = randomChess960Openings(4, 7);
  check(drawn.length === 4 && JSON.stringify(drawn) === JSON.stringify(randomChess960Openings(4, 7)), 'a seed draws the same openings');
}

// Castling text: the king's two-square move in standard chess, the king taking its rook in
// Chess960.
{
  const fen = 'r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1';
  const standard = createReferee('standard', fen), chess960 = createReferee('chess960', fen);
  check(standard.play('e1h1') === null && standard.play('e1g1') === 'O-O', 'standard: e1g1 castles, e1h1 does not');
  check(chess960.play('e1g1') === null && chess960.play('e1h1') === 'O-O', 'Chess960: e1h1 castles, e1g1 does not');
  check(chess960.play('e8a8') === 'O-O-O' && chess960.fen().startsWith('2kr3r/'), 'Chess960: the a-side castling of Black');
  const repeated = createReferee('chess960', chess960StartFen(518));
  for (const m of ['g1f3', 'g8f6', 'f3g1', 'f6g8', 'g1f3', 'g8f6', 'f3g1']) repeated.play(m);
  check(repeated.ending() === null && repeated.play('f6g8') && repeated.ending()?.reason === 'Draw by 3-fold repetition',
        'Chess960: threefold repetition');
}

// Chess960 matches: UCI_Chess960 reaches the engines, moves are judged by chessops, and the
// PGN (with its Variant and FEN tags) replays to the final position.  An engine that writes
// castling as the king's two-square move loses both games for an illegal move.
{
  const chess960Settings = { ...settings, variant: 'chess960', limits: { depth: 1 }, maxPlies: 120 };
  const r = await runMatch(fake('good'), fake('good'), { ...chess960Settings, games: 4, openings: randomChess960Openings(2, 11) });
  check(Object.values(r.faults).every((list) => list.length === 0), 'Chess960 good engines: no faults');
  for (const game of r.games) {
    const text = gamePgn(game, { event: 't', round: game.number, whiteName: 'a', blackName: 'b', timeControl: '-' });
    const parsed = parsePgn(text)[0];
    const pos = startingPosition(parsed.headers).unwrap();
    for (const node of parsed.moves.mainline()) pos.play(parseSan(pos, node.san));
    check(parsed.headers.get('Variant') === 'Chess960' && makeFen(pos.toSetup()) === game.finalFen,
          `Chess960 game ${game.number}: the PGN replays to the final position`);
  }
  const castlingNow = [{ fen: 'r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w HAha - 0 1', moves: [], text: 'castling' }];
  const t = await runMatch(fake('good'), fake('twosquarecastle'), { ...chess960Settings, games: 2, openings: castlingNow });
  check(t.faults.illegal.length === 2 && t.w === 2, 'Chess960: the two-square castling text is an illegal move');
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
