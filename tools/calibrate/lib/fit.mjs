// Ratings of players from game results: one logistic (Bradley-Terry) model for all games, on
// the Elo scale, with some players (the anchors) held at given ratings.
//
//   expected score of a against b = 1 / (1 + 10^((r_b - r_a) / 400))
//
// A draw counts as half a point: each game adds s log p + (1 - s) log (1 - p) to the
// log-likelihood, s being a's points (1, 1/2, 0) and p its expected score.  The ratings that
// maximise it are those at which every free player's points equal its expected points, the
// same fit that rating lists of engine games make; a first-move edge is left out because the
// games come in pairs with colours swapped.
//
// The covariance of the ratings is the robust ("sandwich") one, I^-1 J I^-1: I is the Fisher
// information of the model at the fit, J the sum over games of the outer products of each
// game's score vector.  For decisive games alone J equals I on average; draws make the result
// of a game vary less than win-or-lose would at the same expected score, and J takes that in
// as measured instead of assuming it.  The 95% interval is the rating +- 1.96 standard errors.
//
// A player whose every game was won (or lost) against players of finite rating has no finite
// fit; it is left out of the fit and reported with a one-sided bound: the rating at which that
// run of results has a likelihood of 5%.

const C = Math.LN10 / 400;  // d/dr of the log-odds of the expected score
const expected = (diff) => 1 / (1 + Math.pow(10, -diff / 400));
export const eloOfScore = (p) => -400 * Math.log10(1 / p - 1);

// Solves a x = b for a small symmetric positive definite a (Gauss-Jordan, partial pivoting).
function solve(a, b) {
  const n = b.length;
  const m = a.map((row, i) => [...row, b[i]]);
  for (let col = 0; col < n; ++col) {
    let pivot = col;
    for (let r = col + 1; r < n; ++r) if (Math.abs(m[r][col]) > Math.abs(m[pivot][col])) pivot = r;
    [m[col], m[pivot]] = [m[pivot], m[col]];
    if (Math.abs(m[col][col]) < 1e-300) throw new Error('the ratings are not determined by the games (a player without a path to an anchor?)');
    for (let r = 0; r < n; ++r) {
      if (r === col) continue;
      const f = m[r][col] / m[col][col];
      for (let k = col; k <= n; ++k) m[r][k] -= f * m[col][k];
    }
  }
  return m.map((row, i) => row[n] / row[i]);
}

const inverse = (a) => a.map((_, j) => solve(a, a.map((__, i) => (i === j ? 1 : 0))));

// games: [{ a, b, score }] with score a's points (1, 0.5, 0).  fixed: Map of name -> rating.
// Returns Map of every other player's name -> { elo, se, low, high, games, points, bound }:
// bound is null for a finite fit, 'above' (elo Infinity, low the one-sided bound) after all
// wins, 'below' (elo -Infinity, high the bound) after all losses.
export function fitRatings(games, fixed, { start = 1500 } = {}) {
  const rating = new Map(fixed);
  const result = new Map();
  const tally = new Map();
  for (const g of games) {
    for (const [name, points] of [[g.a, g.score], [g.b, 1 - g.score]]) {
      if (fixed.has(name)) continue;
      const t = tally.get(name) ?? { games: 0, points: 0 };
      t.games += 1;
      t.points += points;
      tally.set(name, t);
    }
  }
  // Players with nothing but wins or losses, until none is left; their games leave the fit.
  let inFit = games;
  for (let changed = true; changed;) {
    changed = false;
    const count = new Map();
    for (const g of inFit) for (const [name, points] of [[g.a, g.score], [g.b, 1 - g.score]]) {
      if (fixed.has(name)) continue;
      const t = count.get(name) ?? { games: 0, points: 0 };
      t.games += 1;
      t.points += points;
      count.set(name, t);
    }
    for (const [name, t] of count) {
      if (t.points !== 0 && t.points !== t.games) continue;
      const mine = inFit.filter((g) => g.a === name || g.b === name);
      const all = t.points === t.games;
      result.set(name, { ...tally.get(name), bound: all ? 'above' : 'below', ...oneSidedBound(name, mine, rating, all) });
      inFit = inFit.filter((g) => g.a !== name && g.b !== name);
      changed = true;
      break;
    }
  }
  const free = [...new Set(inFit.flatMap((g) => [g.a, g.b]))].filter((name) => !fixed.has(name));
  const index = new Map(free.map((name, i) => [name, i]));
  for (const name of free) rating.set(name, start);

  // Newton's method on the free ratings; steps of at most 400 keep the first ones sane.
  let information;
  for (let iteration = 0; ; ++iteration) {
    const { gradient, info } = derivatives(inFit, rating, index);
    information = info;
    if (!free.length) break;
    const step = solve(info, gradient);
    const largest = Math.max(...step.map(Math.abs));
    const scale = largest > 400 ? 400 / largest : 1;
    free.forEach((name, i) => rating.set(name, rating.get(name) + scale * step[i]));
    if (largest < 1e-7) break;
    if (iteration > 200) throw new Error('the rating fit does not converge');
  }
  if (free.length) {
    const bread = inverse(information);
    const meat = free.map(() => free.map(() => 0));
    for (const g of inFit) {
      const u = free.map(() => 0);
      const residual = C * (g.score - expected(rating.get(g.a) - rating.get(g.b)));
      if (index.has(g.a)) u[index.get(g.a)] += residual;
      if (index.has(g.b)) u[index.get(g.b)] -= residual;
      for (let i = 0; i < u.length; ++i) for (let j = 0; j < u.length; ++j) meat[i][j] += u[i] * u[j];
    }
    const product = (x, y) => x.map((row) => y[0].map((_, j) => row.reduce((sum, v, k) => sum + v * y[k][j], 0)));
    const covariance = product(product(bread, meat), bread);
    free.forEach((name, i) => {
      const elo = rating.get(name), se = Math.sqrt(Math.max(0, covariance[i][i]));
      result.set(name, { ...tally.get(name), bound: null, elo, se, low: elo - 1.96 * se, high: elo + 1.96 * se });
    });
  }
  return result;
}

// The gradient of the log-likelihood in the free ratings and the Fisher information matrix.
function derivatives(games, rating, index) {
  const n = index.size;
  const gradient = new Array(n).fill(0);
  const info = Array.from({ length: n }, () => new Array(n).fill(0));
  for (const g of games) {
    const p = expected(rating.get(g.a) - rating.get(g.b));
    const w = C * C * p * (1 - p);
    const ia = index.get(g.a), ib = index.get(g.b);
    if (ia !== undefined) { gradient[ia] += C * (g.score - p); info[ia][ia] += w; }
    if (ib !== undefined) { gradient[ib] -= C * (g.score - p); info[ib][ib] += w; }
    if (ia !== undefined && ib !== undefined) { info[ia][ib] -= w; info[ib][ia] -= w; }
  }
  return { gradient, info };
}

// For a player that won (or lost) every game against opponents of known rating: the rating at
// which the chance of that run is 5%, found by bisection.  Opponents still without a rating
// (other such players) are left out.
function oneSidedBound(name, games, rating, allWins) {
  const opponents = games.map((g) => (g.a === name ? g.b : g.a)).filter((o) => rating.has(o)).map((o) => rating.get(o));
  if (!opponents.length) return allWins ? { elo: Infinity, low: -Infinity, high: Infinity } : { elo: -Infinity, low: -Infinity, high: Infinity };
  const logChance = (r) => opponents.reduce((sum, o) => sum + Math.log(expected(allWins ? r - o : o - r)), 0);
  const target = Math.log(0.05);
  let lo = Math.min(...opponents) - 2000, hi = Math.max(...opponents) + 2000;
  for (let i = 0; i < 100; ++i) {
    const mid = (lo + hi) / 2;
    // With all wins the chance of the run rises with the rating; with all losses it falls.
    if ((logChance(mid) < target) === allWins) lo = mid; else hi = mid;
  }
  const bound = (lo + hi) / 2;
  return allWins ? { elo: Infinity, low: bound, high: Infinity } : { elo: -Infinity, low: -Infinity, high: bound };
}

// A percentile bootstrap of the same fit: the games are drawn again with replacement within
// each pairing of players (so that every pairing keeps its number of games), refitted, and the
// 2.5th and 97.5th percentiles of each player's ratings give its interval.  random: () -> [0, 1).
export function bootstrapIntervals(games, fixed, rounds, random) {
  const pairings = new Map();
  for (const g of games) {
    const key = `${g.a}\u0000${g.b}`;
    if (!pairings.has(key)) pairings.set(key, []);
    pairings.get(key).push(g);
  }
  const samples = new Map();
  for (let round = 0; round < rounds; ++round) {
    const drawn = [];
    for (const list of pairings.values()) for (let i = 0; i < list.length; ++i) drawn.push(list[Math.floor(random() * list.length)]);
    for (const [name, r] of fitRatings(drawn, fixed)) {
      if (!samples.has(name)) samples.set(name, []);
      samples.get(name).push(r.elo);
    }
  }
  const intervals = new Map();
  for (const [name, list] of samples) {
    list.sort((x, y) => x - y);
    const at = (q) => list[Math.min(list.length - 1, Math.max(0, Math.round(q * (list.length - 1))))];
    intervals.set(name, { low: at(0.025), high: at(0.975) });
  }
  return intervals;
}

// A small seeded generator (mulberry32) for the bootstrap and for synthetic games.
export function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
