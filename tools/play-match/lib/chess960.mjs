// Chess960 start positions by their number, 0 to 959, in Scharnagl's numbering (518 is the
// standard position), as FEN records with the castling rooks' files (Shredder-FEN, "HAha").
import { shuffled } from './openings.mjs';

const KNIGHTS = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];

export function chess960StartFen(number) {
  if (!Number.isInteger(number) || number < 0 || number > 959) throw new Error(`no Chess960 position ${number}`);
  const rank = Array(8).fill(null);
  const free = (k) => rank.findIndex((piece) => piece === null && k-- === 0);  // the k-th empty file
  let n = number;
  rank[2 * (n % 4) + 1] = 'B';
  n = Math.floor(n / 4);
  rank[2 * (n % 4)] = 'B';
  n = Math.floor(n / 4);
  rank[free(n % 6)] = 'Q';
  n = Math.floor(n / 6);
  const [first, second] = KNIGHTS[n];
  const secondFile = free(second);  // placed first, so that the first keeps its index
  rank[free(first)] = 'N';
  rank[secondFile] = 'N';
  const aRook = free(0);
  rank[aRook] = 'R';
  rank[free(0)] = 'K';
  const hRook = free(0);
  rank[hRook] = 'R';
  const white = rank.join('');
  const files = 'ABCDEFGH'[hRook] + 'ABCDEFGH'[aRook];
  return `${white.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${white} w ${files}${files.toLowerCase()} - 0 1`;
}

// Openings for a Chess960 match: `count` start positions drawn at random (reproducibly with
// the seed), without repeats while there are numbers left.
export function randomChess960Openings(count, seed) {
  const numbers = shuffled(Array.from({ length: 960 }, (_, i) => i), seed);
  return Array.from({ length: count }, (_, i) => {
    const number = numbers[i % 960];
    return { fen: chess960StartFen(number), moves: [], text: `Chess960 #${number}` };
  });
}
