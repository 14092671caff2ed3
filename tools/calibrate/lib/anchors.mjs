// The anchors of the scale: Stockfish 15.1 at its Skill Level L, searched to depth L + 1 (the
// depth at which level L makes its pick), rated by Stockfish's own recalibration of its skill
// levels in January 2023 (games of 120 s + 1 s against engines of a public computer blitz list).
// A computer blitz scale, not a human federation's rating.
export const ANCHOR_RATINGS = [1320, 1468, 1608, 1742, 1923, 2204, 2363, 2500, 2596, 2703, 2788, 2856, 2923];

export const anchorDepth = (skill) => skill + 1;
export const anchorName = (skill) => `Stockfish Skill ${skill} depth ${anchorDepth(skill)}`;

// The two neighbouring anchors whose ratings enclose the target (the lowest or highest two for
// a target off the table).
export function bracketOf(target) {
  let upper = ANCHOR_RATINGS.findIndex((r) => r > target);
  if (upper < 0) upper = ANCHOR_RATINGS.length - 1;
  upper = Math.max(1, upper);
  return [upper - 1, upper];
}

// The anchor whose rating is nearest to an estimate.
export function nearestAnchor(estimate) {
  let best = 0;
  ANCHOR_RATINGS.forEach((r, skill) => { if (Math.abs(r - estimate) < Math.abs(ANCHOR_RATINGS[best] - estimate)) best = skill; });
  return best;
}
