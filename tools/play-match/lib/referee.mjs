// The rules of a game, as the match client needs them: the moves an engine may name in
// coordinate notation, their SAN, and the end of the game (mate, stalemate, threefold
// repetition, fifty moves, insufficient material).  Standard chess is judged by chess.js;
// Chess960 by chessops, which knows its castling: the king takes its own rook ("e1h1"), and
// the king's two-square move is no castling there.
import { Chess } from 'chess.js';
import { Chess as Chess960Position } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { makeSan } from 'chessops/san';
import { parseUci } from 'chessops/util';

export const VARIANTS = ['standard', 'chess960'];

function rulesEnding({ mated, stalemate, insufficient, repeated, fiftyMoves, turn }) {
  if (mated) return { result: turn === 'w' ? '0-1' : '1-0', reason: `${turn === 'w' ? 'White' : 'Black'} mated` };
  if (stalemate) return { result: '1/2-1/2', reason: 'Draw by stalemate' };
  if (insufficient) return { result: '1/2-1/2', reason: 'Draw by insufficient material' };
  if (repeated) return { result: '1/2-1/2', reason: 'Draw by 3-fold repetition' };
  if (fiftyMoves) return { result: '1/2-1/2', reason: 'Draw by fifty moves' };
  return null;
}

class StandardReferee {
  constructor(fen) {
    this.chess = new Chess(fen);
  }

  turn() { return this.chess.turn(); }
  fen() { return this.chess.fen(); }

  // Plays the move named by the coordinate text and returns its SAN, or null when the text
  // names no legal move.
  play(uci) {
    const legal = this.chess.moves({ verbose: true }).find((m) => m.lan === uci);
    if (!legal) return null;
    this.chess.move(legal.san);
    return legal.san;
  }

  ending() {
    const c = this.chess;
    return rulesEnding({ mated: c.isCheckmate(), stalemate: c.isStalemate(), insufficient: c.isInsufficientMaterial(),
                         repeated: c.isThreefoldRepetition(), fiftyMoves: c.isDrawByFiftyMoves(), turn: c.turn() });
  }
}

class Chess960Referee {
  constructor(fen) {
    this.pos = Chess960Position.fromSetup(parseFen(fen).unwrap()).unwrap();
    this.seen = new Map();  // position key -> times it stood on the board
    this.remember();
  }

  turn() { return this.pos.turn === 'white' ? 'w' : 'b'; }
  fen() { return makeFen(this.pos.toSetup()); }

  // What makes positions the same for repetitions: the pieces, the side to move, the
  // castling rights and an en-passant capture that can be played.
  key() {
    const setup = this.pos.toSetup();
    const ep = setup.epSquare;
    if (ep !== undefined && ![...this.pos.allDests()].some(([from, to]) =>
      to.has(ep) && this.pos.board.get(from)?.role === 'pawn')) setup.epSquare = undefined;
    return makeFen(setup, { epd: true });
  }

  remember() {
    const key = this.key();
    this.seen.set(key, (this.seen.get(key) ?? 0) + 1);
    this.lastKey = key;
  }

  play(uci) {
    if (!/^[a-h][1-8][a-h][1-8][nbrq]?$/.test(uci)) return null;
    const move = parseUci(uci);
    if (!move || !this.pos.isLegal(move)) return null;
    // chessops also takes the king's two-square move for castling; in Chess960 that text
    // names no move.
    const board = this.pos.board;
    if (board.king.has(move.from) && Math.abs(move.to - move.from) === 2 && !board[this.pos.turn].has(move.to)) return null;
    const san = makeSan(this.pos, move);
    this.pos.play(move);
    this.remember();
    return san;
  }

  ending() {
    const p = this.pos;
    return rulesEnding({ mated: p.isCheckmate(), stalemate: p.isStalemate(), insufficient: p.isInsufficientMaterial(),
                         repeated: this.seen.get(this.lastKey) >= 3, fiftyMoves: p.halfmoves >= 100, turn: this.turn() });
  }
}

// A referee for a game of the variant from the FEN record; throws on a record it cannot use.
export function createReferee(variant, fen) {
  return variant === 'chess960' ? new Chess960Referee(fen) : new StandardReferee(fen);
}
