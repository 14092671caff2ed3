// What a calibration plays and what it has played: the levels to measure, the results file
// (one JSON record a line, appended as games finish, so that a run stopped anywhere goes on
// where it stopped), and the games still missing from it.
import { existsSync, readFileSync } from 'node:fs';
import { ANCHOR_RATINGS } from './anchors.mjs';

// A level: comma-separated NAME=VALUE entries, each a UCI option of the engine under test
// ("UCI_LimitStrength=true,UCI_Elo=1600", "Skill Level=3"), except these words of the tool's own:
//   name=TEXT      the level's name in the results and the PGN (default: the text itself)
//   target=ELO     the rating it is meant to have (default: its UCI_Elo), which picks the two
//                  anchors to play; without one a short probe finds them
//   anchors=A B .. the anchors' skill levels to play, instead of the bracketing two
//   depth=D, nodes=N, movetime=MS  search caps of the level, sent beside the clock
export function parseLevel(text) {
  const level = { name: text, options: [], limits: {}, target: null, anchors: null };
  for (const entry of text.split(',').map((e) => e.trim()).filter(Boolean)) {
    const at = entry.indexOf('=');
    if (at <= 0) throw new Error(`level "${text}": "${entry}" is not NAME=VALUE`);
    const key = entry.slice(0, at).trim(), value = entry.slice(at + 1).trim();
    const whole = () => {
      if (!/^[1-9]\d*$/.test(value)) throw new Error(`level "${text}": ${key} takes a positive whole number`);
      return Number(value);
    };
    switch (key) {
      case 'name': level.name = value; break;
      case 'target': level.target = Number(value); break;
      case 'anchors': level.anchors = parseAnchors(value, `level "${text}"`); break;
      case 'depth': level.limits.depth = whole(); break;
      case 'nodes': level.limits.nodes = whole(); break;
      case 'movetime': level.limits.movetimeMs = whole(); break;
      default: level.options.push([key, value]);
    }
  }
  if (level.target === null) {
    const elo = level.options.find(([key]) => key === 'UCI_Elo');
    if (elo) level.target = Number(elo[1]);
  }
  if (level.target !== null && !Number.isFinite(level.target)) throw new Error(`level "${text}": the target is not a number`);
  return level;
}

// "10 11 12" or "10/11/12" or "10,11,12": skill levels of the anchor table.
export function parseAnchors(text, what) {
  const skills = text.split(/[\s,/]+/).filter(Boolean).map(Number);
  if (!skills.length || !skills.every((s) => Number.isInteger(s) && s >= 0 && s < ANCHOR_RATINGS.length))
    throw new Error(`${what}: anchors are skill levels 0..${ANCHOR_RATINGS.length - 1}`);
  return [...new Set(skills)];
}

export function readRecords(path) {
  if (!existsSync(path)) return [];
  return readFileSync(path, 'utf8').split('\n').filter((l) => l.trim()).map((line, i) => {
    try {
      return JSON.parse(line);
    } catch {
      throw new Error(`${path}:${i + 1}: not a JSON record`);
    }
  });
}

// A level measured before under the same name must be the same level: its options and caps.
export function checkSameLevel(level, records) {
  const before = records.find((r) => r.type === 'level' && r.name === level.name);
  if (!before) return false;
  const same = JSON.stringify(before.options) === JSON.stringify(level.options) &&
               JSON.stringify(before.limits) === JSON.stringify(level.limits);
  if (!same) throw new Error(`level "${level.name}" is in the results file with other options or caps: give it another name`);
  return true;
}

const gameKey = (level, tc, anchor, pair, levelWhite) => `${level}|${tc}|${anchor}|${pair}|${levelWhite ? 'w' : 'b'}`;

// The games of a level against its anchors at a clock that the results do not hold yet:
// gamesPerAnchor against each (rounded up to whole pairs, the same opening with colours
// swapped), as { level, tc, anchor, pair, levelWhite }.
export function missingGames(levelName, tc, anchors, gamesPerAnchor, records) {
  const done = new Set(records.filter((r) => r.type === 'game').map((r) => gameKey(r.level, r.tc, r.anchor, r.pair, r.levelWhite)));
  const jobs = [];
  for (let pair = 0; pair < Math.ceil(gamesPerAnchor / 2); ++pair) {
    for (const anchor of anchors) {
      for (const levelWhite of [true, false]) {
        if (!done.has(gameKey(levelName, tc, anchor, pair, levelWhite))) jobs.push({ level: levelName, tc, anchor, pair, levelWhite });
      }
    }
  }
  return jobs;
}

// The player a level is at one clock: the same options at another clock are rated apart.
export const playerName = (level, tc) => `${level} @ ${tc}`;
export const anchorPlayer = (skill) => `anchor ${skill}`;

// The games of the results as the fit takes them, and the anchors at their fixed ratings.
export function fitInput(records) {
  const games = records.filter((r) => r.type === 'game')
    .map((r) => ({ a: playerName(r.level, r.tc), b: anchorPlayer(r.anchor), score: r.levelScore }));
  const fixed = new Map(ANCHOR_RATINGS.map((rating, skill) => [anchorPlayer(skill), rating]));
  return { games, fixed };
}
