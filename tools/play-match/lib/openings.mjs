// Openings files: one opening per line, either a FEN or EPD record, or a move sequence from
// the start position in SAN or coordinate notation ("1. e4 e5 2. Nf3 Nc6" or "e2e4 e7e5").
// Blank lines and lines starting with # are skipped.  Every opening is replayed with chess.js
// when it is read, so a bad line is reported with its line number before any game starts.
// For Chess960 only FEN records count (Shredder-FEN or X-FEN castling), checked with chessops.
import { readFileSync } from 'node:fs';
import { Chess } from 'chess.js';
import { START_FEN } from './game.mjs';
import { createReferee } from './referee.mjs';

function parseFen(line) {
  const fields = line.split(/\s+/);
  const counters = fields.slice(4, 6).every((f) => /^\d+$/.test(f)) && fields.length >= 6 ? fields.slice(4, 6) : ['0', '1'];
  return [...fields.slice(0, 4), ...counters].join(' ');
}

export function parseOpening(line, variant = 'standard') {
  if (line.includes('/')) {
    const fen = parseFen(line);
    createReferee(variant, fen);  // throws on a bad record
    return { fen, moves: [], text: line };
  }
  if (variant !== 'standard') throw new Error('a Chess960 opening is a FEN record');
  const chess = new Chess();
  for (const word of line.split(/\s+/)) {
    if (!word || /^\d+\.+$/.test(word)) continue;
    const text = word.replace(/^\d+\.+/, '');
    const coordinate = /^[a-h][1-8][a-h][1-8][nbrq]?$/.test(text);
    chess.move(coordinate ? { from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] } : text);
  }
  return { fen: START_FEN, moves: chess.history({ verbose: true }).map((m) => m.lan), text: line };
}

export function readOpenings(path, variant = 'standard') {
  const openings = [];
  readFileSync(path, 'utf8').split('\n').forEach((raw, i) => {
    const line = raw.trim();
    if (!line || line.startsWith('#')) return;
    try {
      openings.push(parseOpening(line, variant));
    } catch (error) {
      throw new Error(`${path}:${i + 1}: not a position or move sequence: ${line} (${error.message})`);
    }
  });
  if (!openings.length) throw new Error(`${path}: no openings`);
  return openings;
}

// A reproducible shuffle (xorshift32), for --seed.
export function shuffled(items, seed) {
  let x = (seed >>> 0) || 1;
  const next = () => { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; return x / 4294967296; };
  const out = [...items];
  for (let i = out.length - 1; i > 0; --i) {
    const j = Math.floor(next() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}
