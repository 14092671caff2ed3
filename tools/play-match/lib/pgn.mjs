// PGN text of a finished game: the seven tag roster, the variant and start position of a
// Chess960 game or of one from another start position than the initial one, and each move
// with the mover's score, depth and thinking time as a comment.
import { START_FEN } from './game.mjs';

const tag = (name, value) => `[${name} "${String(value).replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"]`;

export function gamePgn(game, { event, round, whiteName, blackName, timeControl, date = new Date() }) {
  const [fenSide, , , , , fenMove] = game.openingFen.split(' ');
  const lines = [
    tag('Event', event), tag('Site', 'local'), tag('Date', date.toISOString().slice(0, 10).replace(/-/g, '.')),
    tag('Round', round), tag('White', whiteName), tag('Black', blackName), tag('Result', game.result),
  ];
  if (game.variant === 'chess960') lines.push(tag('Variant', 'Chess960'));
  if (game.openingFen !== START_FEN || game.variant === 'chess960') lines.push(tag('SetUp', '1'), tag('FEN', game.openingFen));
  lines.push(tag('TimeControl', timeControl), tag('PlyCount', game.openingSan.length + game.plies));
  const termination = game.fault ? { time: 'time forfeit', illegal: 'rules infraction' }[game.fault.kind] ?? 'abandoned'
    : game.reason.startsWith('Adjudicated') ? 'adjudication' : 'normal';
  lines.push(tag('Termination', termination), '');

  const tokens = [];
  let white = fenSide !== 'b';
  let number = Number(fenMove) || 1;
  const moves = [...game.openingSan.map((san) => ({ san, comment: 'book' })), ...game.played];
  moves.forEach((m, i) => {
    if (white) tokens.push(`${number}.`);
    else if (i === 0) tokens.push(`${number}...`);
    const last = i === moves.length - 1;
    tokens.push(m.san, `{${m.comment}${last ? ', ' + game.reason : ''}}`);
    if (!white) ++number;
    white = !white;
  });
  if (!moves.length) tokens.push(`{${game.reason}}`);
  tokens.push(game.result);
  // Lines of at most 80 characters.
  let text = '', line = '';
  for (const t of tokens) {
    if (line && line.length + 1 + t.length > 80) { text += line + '\n'; line = t; } else line = line ? `${line} ${t}` : t;
  }
  return lines.join('\n') + '\n' + text + line + '\n\n';
}
