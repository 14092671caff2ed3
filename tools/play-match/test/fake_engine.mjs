#!/usr/bin/env node
// A UCI engine that plays random legal moves and, from its third move on, misbehaves as told:
//   node fake_engine.mjs [good|illegal|nullmove|crash|late|silent|noready|twosquarecastle]
// With UCI_Chess960 on it plays Chess960 (chessops), castling as the king taking its rook;
// twosquarecastle writes castling as the king's two-square move instead, as a standard-chess
// engine would.
import { createInterface } from 'node:readline';
import { Chess } from 'chess.js';
import { Chess as Chess960Position } from 'chessops/chess';
import { parseFen } from 'chessops/fen';
import { makeUci, parseUci } from 'chessops/util';

const mode = process.argv[2] ?? 'good';
let chess = new Chess();
let chess960 = false;
let movesMade = 0;
let seed = 12345;
const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
const say = (line) => process.stdout.write(line + '\n');

// The Chess960 position in the few calls the engine makes of chess.js.
class Chess960Game {
  constructor(fen) { this.pos = Chess960Position.fromSetup(parseFen(fen).unwrap()).unwrap(); }
  turn() { return this.pos.turn[0]; }
  move({ from, to, promotion }) { this.pos.play(parseUci(from + to + (promotion ?? ''))); }
  moves() {
    const moves = [];
    for (const [from, dests] of this.pos.allDests()) {
      const pawn = this.pos.board.get(from).role === 'pawn';
      for (const to of dests) {
        const last = to >> 3 === 0 || to >> 3 === 7;
        for (const promotion of pawn && last ? ['queen', 'knight'] : [undefined]) {
          const castling = this.pos.board.get(to)?.color === this.pos.turn;
          const lan = makeUci({ from, to, promotion });
          moves.push({ lan, castling, twoSquare: lan.slice(0, 2) + 'gc'[to % 8 < from % 8 ? 1 : 0] + lan[3] });
        }
      }
    }
    return moves;
  }
}

const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

function setPosition(words) {
  const movesAt = words.indexOf('moves');
  const end = movesAt < 0 ? words.length : movesAt;
  const fen = words[1] === 'startpos' ? START : words.slice(2, end).join(' ');
  chess = chess960 ? new Chess960Game(fen) : new Chess(fen);
  if (movesAt >= 0) for (const m of words.slice(movesAt + 1)) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
}

function go(words) {
  const legal = chess.moves({ verbose: true });
  if (mode === 'twosquarecastle') {
    const castling = legal.find((m) => m.castling);
    if (castling) return say(`bestmove ${castling.twoSquare}`);
  }
  const misbehave = ++movesMade >= 3 && mode !== 'good';
  if (misbehave && mode === 'crash') process.exit(3);
  if (misbehave && mode === 'silent') return;
  const move = misbehave && mode === 'illegal' ? 'a1a1' : misbehave && mode === 'nullmove' ? '0000'
    : legal[random(legal.length)].lan;
  const clock = Number(words[words.indexOf(chess.turn() === 'w' ? 'wtime' : 'btime') + 1]);
  const delay = misbehave && mode === 'late' ? clock + 500 : 0;
  say('info depth 1 score cp 0');
  setTimeout(() => say(`bestmove ${move}`), delay);
}

createInterface({ input: process.stdin }).on('line', (line) => {
  const words = line.trim().split(/\s+/);
  if (words[0] === 'uci') { say('id name Fake'); say('uciok'); }
  else if (line.trim() === 'setoption name UCI_Chess960 value true') chess960 = true;
  else if (words[0] === 'isready') { if (mode !== 'noready') say('readyok'); }
  else if (words[0] === 'position') setPosition(words);
  else if (words[0] === 'go') go(words);
  else if (words[0] === 'quit') process.exit(0);
});
