#!/usr/bin/env node
// A UCI engine that plays random legal moves and, from its third move on, misbehaves as told:
//   node fake_engine.mjs [good|illegal|nullmove|crash|late|silent|noready]
import { createInterface } from 'node:readline';
import { Chess } from 'chess.js';

const mode = process.argv[2] ?? 'good';
let chess = new Chess();
let movesMade = 0;
let seed = 12345;
const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
const say = (line) => process.stdout.write(line + '\n');

function setPosition(words) {
  const movesAt = words.indexOf('moves');
  const end = movesAt < 0 ? words.length : movesAt;
  chess = words[1] === 'startpos' ? new Chess() : new Chess(words.slice(2, end).join(' '));
  if (movesAt >= 0) for (const m of words.slice(movesAt + 1)) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
}

function go(words) {
  const legal = chess.moves({ verbose: true });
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
  else if (words[0] === 'isready') { if (mode !== 'noready') say('readyok'); }
  else if (words[0] === 'position') setPosition(words);
  else if (words[0] === 'go') go(words);
  else if (words[0] === 'quit') process.exit(0);
});
