// One game between two started engines.  The referee (chess.js, or chessops for Chess960)
// checks every move the engines name against the legal moves of the position and decides
// when the game ends (mate, stalemate, threefold repetition, fifty moves, insufficient
// material); the clocks are kept here.  The engine at fault loses: an illegal or malformed
// move, a flag fall, a crash or an engine that stops answering.
import { createReferee } from './referee.mjs';
import { EngineFault } from './uci_engine.mjs';

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// Limits of one side: the clock { baseMs, incMs, movesPerControl } (movesPerControl: the base
// time is given again after each that many moves of a side; absent for the whole game), which
// both sides share when there is one, and caps of the side's own, { depth, nodes, movetimeMs },
// in any mix.  A capped side on a clock gets the caps and the clock times in one go line, as a
// GUI sends them, so that its own time plan keeps it from overstepping.  timeMarginMs is the
// grace past zero (or past movetime) before a flag falls.  movesToGo: the side to move's moves
// left in its time control.
export function goLine(limits, clocks, whiteToMove, movesToGo) {
  const words = ['go'];
  if (limits.depth) words.push('depth', limits.depth);
  if (limits.nodes) words.push('nodes', limits.nodes);
  if (limits.movetimeMs) words.push('movetime', limits.movetimeMs);
  if (limits.baseMs !== undefined) {
    const ms = (t) => Math.max(0, Math.round(t));
    words.push('wtime', ms(clocks.w), 'btime', ms(clocks.b), 'winc', limits.incMs, 'binc', limits.incMs);
    if (limits.movesPerControl) words.push('movestogo', movesToGo);
  }
  return words.join(' ');
}

function scoreText(score) {
  if (!score) return '';
  if ('mate' in score) return `${score.mate > 0 ? '+' : '-'}M${Math.abs(score.mate)}`;
  return `${score.cp >= 0 ? '+' : ''}${(score.cp / 100).toFixed(2)}`;
}

// Adjudication by the engines' own scores, when asked for: both agree on a decisive score for
// five moves each, or both see a dead draw for ten moves each after move 40.
function adjudicate(scores, plies) {
  const last = (n) => scores.slice(-2 * n);
  const decisive = last(5);
  if (decisive.length === 10) {
    // Scores are from the mover's view: White's at even and Black's at odd places of the list.
    const whiteView = decisive.map((s, i) => (s === null ? 0 : (((scores.length - 10 + i) % 2 === 0) ? s : -s)));
    if (whiteView.every((s) => s >= 1000)) return { result: '1-0', reason: 'Adjudicated: White wins' };
    if (whiteView.every((s) => s <= -1000)) return { result: '0-1', reason: 'Adjudicated: Black wins' };
  }
  const quiet = last(10);
  if (plies >= 80 && quiet.length === 20 && quiet.every((s) => s !== null && Math.abs(s) <= 10))
    return { result: '1/2-1/2', reason: 'Adjudicated: draw' };
  return null;
}

const centipawns = (score) => (!score ? null : 'mate' in score ? Math.sign(score.mate) * 100000 : score.cp);

// white, black: started UciEngine objects.  opening: { fen, moves: [uci...] }.  limits: { w, b },
// the limits of each side (see goLine); the clock, when there is one, is the same in both.
// settings.variant: 'standard' (the default) or 'chess960'.
// Returns { result, reason, fault: null | { kind, engine: 'white'|'black', text }, pgnMoves,
// lowestClockMs: { w, b } (the least a side had left after a move on the clock), ... }.
export async function playGame(white, black, opening, limits, settings) {
  const variant = settings.variant ?? 'standard';
  const referee = createReferee(variant, opening.fen);
  const openingSan = opening.moves.map((m) => referee.play(m));
  if (openingSan.includes(null)) throw new Error(`an opening move is illegal: ${opening.moves.join(' ')}`);
  // As a GUI sends it: the start position or FEN of the opening and every move since (a
  // Chess960 game always by its FEN, castling written as the king taking its rook).
  const positionBase = opening.fen === START_FEN && variant === 'standard' ? 'position startpos' : `position fen ${opening.fen}`;
  const allMoves = [...opening.moves];
  const played = [];      // { san, comment, depth }
  const scores = [];      // centipawns from the mover's view, or null
  const clock = limits.w.baseMs !== undefined ? limits.w : null;
  const clocks = { w: clock?.baseMs ?? 0, b: clock?.baseMs ?? 0 };
  const lowestClockMs = { w: Infinity, b: Infinity };
  const movesMade = { w: 0, b: 0 };
  const margin = settings.timeMarginMs ?? 0;
  const hangMs = settings.hangTimeoutMs ?? 60000;

  for (const engine of [white, black]) await engine.newGame(settings.initTimeoutMs ?? 10000);

  const finish = (result, reason, fault = null) =>
    ({ result, reason, fault, variant, openingFen: opening.fen, openingSan, played, plies: played.length,
       finalFen: referee.fen(), lowestClockMs });
  const faultBy = (side, kind, text) =>
    finish(side === 'w' ? '0-1' : '1-0', text, { kind, engine: side === 'w' ? 'white' : 'black', text });

  for (;;) {
    const ended = referee.ending();
    if (ended) return finish(ended.result, ended.reason);
    if (settings.maxPlies && played.length >= settings.maxPlies) return finish('1/2-1/2', `Draw: ${settings.maxPlies} plies played`);
    const side = referee.turn();
    const engine = side === 'w' ? white : black;
    const positionLine = positionBase + (allMoves.length ? ` moves ${allMoves.join(' ')}` : '');
    const own = limits[side];
    const waitMs = clock ? clocks[side] + margin + hangMs : own.movetimeMs ? own.movetimeMs + margin + hangMs : hangMs;
    let answer;
    try {
      const movesToGo = clock?.movesPerControl ? clock.movesPerControl - (movesMade[side] % clock.movesPerControl) : 0;
      answer = await engine.search(positionLine, goLine(own, clocks, side === 'w', movesToGo), waitMs);
    } catch (error) {
      if (!(error instanceof EngineFault)) throw error;
      if (error.kind === 'failure' && clock) return faultBy(side, 'time', `${engine.name} lost on time (no bestmove)`);
      return faultBy(side, error.kind, error.message);
    }
    if (clock) {
      clocks[side] -= answer.elapsedMs;
      lowestClockMs[side] = Math.min(lowestClockMs[side], clocks[side]);
      if (clocks[side] < -margin) return faultBy(side, 'time', `${engine.name} lost on time (${Math.round(-clocks[side])} ms over)`);
      clocks[side] += clock.incMs;
      if (clock.movesPerControl && ++movesMade[side] % clock.movesPerControl === 0) clocks[side] += clock.baseMs;
    }
    if (own.movetimeMs && answer.elapsedMs > own.movetimeMs + margin) {
      return faultBy(side, 'time', `${engine.name} took ${Math.round(answer.elapsedMs)} ms for movetime ${own.movetimeMs}`);
    }
    const fenBefore = referee.fen();
    const san = referee.play(answer.move);
    if (!san) return faultBy(side, 'illegal', `${engine.name} played the illegal move "${answer.move}" in ${fenBefore}`);
    allMoves.push(answer.move);
    const comment = `${scoreText(answer.score)}${answer.depth !== null ? '/' + answer.depth : ''} ${(answer.elapsedMs / 1000).toFixed(3)}s`;
    played.push({ san, comment: comment.trim(), depth: answer.depth });
    scores.push(centipawns(answer.score));
    if (settings.adjudicate) {
      const verdict = adjudicate(scores, played.length);
      if (verdict) return finish(verdict.result, verdict.reason);
    }
  }
}
