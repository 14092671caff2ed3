// Match statistics from engine 1's side: score, Elo difference with its 95% error margin, and
// the likelihood of superiority.
//
// The Elo estimate is the logistic one, -400 log10(1/p - 1), for the score p.  Its margin maps
// the interval p +- 1.96 s / sqrt(n) through the same curve, s^2 being the variance of one
// game's result (win 1, draw 1/2, loss 0); half the width of the mapped interval is the margin.
// While the interval touches 0 or 1 the margin is infinite.

const elo = (p) => -400 * Math.log10(1 / p - 1);

// Normal distribution function through the error function (Abramowitz and Stegun 7.1.26).
function erf(x) {
  const t = 1 / (1 + 0.3275911 * Math.abs(x));
  const y = 1 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * Math.exp(-x * x);
  return x >= 0 ? y : -y;
}

export function matchStatistics(wins, draws, losses) {
  const n = wins + draws + losses;
  if (n === 0) return { games: 0, score: null, elo: null, margin: null, los: null };
  const p = (wins + draws / 2) / n;
  const variance = (wins * (1 - p) ** 2 + draws * (0.5 - p) ** 2 + losses * p ** 2) / n;
  const half = 1.96 * Math.sqrt(variance / n);
  const low = p - half, high = p + half;
  const bounded = (x) => x > 0 && x < 1;
  const margin = bounded(low) && bounded(high) ? (elo(high) - elo(low)) / 2 : Infinity;
  const estimate = p === 0 ? -Infinity : p === 1 ? Infinity : elo(p);
  // Likelihood that engine 1 is the stronger, from the decisive games alone.
  const los = wins + losses === 0 ? 0.5 : 0.5 * (1 + erf((wins - losses) / Math.sqrt(2 * (wins + losses))));
  return { games: n, score: p, elo: estimate, margin, los };
}

export function formatElo({ elo, margin }) {
  const number = (x) => (Number.isFinite(x) ? x.toFixed(1) : x > 0 ? 'inf' : '-inf');
  return `${number(elo)} +/- ${Number.isFinite(margin) ? margin.toFixed(1) : 'inf'}`;
}
