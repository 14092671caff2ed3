// A clock as the command line gives it: [MOVES/]BASE[+INC], the times in seconds ("10+0.1",
// "60", "40/60"; with MOVES/ the base time comes again after every MOVES moves).
const FORM = /^(?:(\d+)\/)?(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?$/;

// { limits: { baseMs, incMs, movesPerControl? }, text } with text as the PGN TimeControl tag
// writes it (moves/seconds, or seconds+increment), or null for anything else.
export function parseTimeControl(text) {
  const m = FORM.exec(text);
  if (!m || m[1] === '0') return null;
  const limits = { baseMs: Number(m[2]) * 1000, incMs: Number(m[3] ?? 0) * 1000 };
  if (m[1]) limits.movesPerControl = Number(m[1]);
  return { limits, text: (m[1] ? `${m[1]}/` : '') + (m[3] ? `${m[2]}+${m[3]}` : m[2]) };
}
