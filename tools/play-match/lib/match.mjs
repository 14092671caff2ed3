// A match of two engines: games in pairs on the same opening with colours swapped, several
// at once.  Each parallel slot keeps its own two engine processes from game to game (every
// game starts with ucinewgame and isready); an engine that crashed or stopped answering is
// replaced by a new process before the slot's next game.
import { playGame } from './game.mjs';
import { UciEngine } from './uci_engine.mjs';

// setup: { command, options: [[name, value]...], label, limits }; without a label an engine is
// named by its id name.  setup.limits, caps of that engine's own ({ depth, nodes, movetimeMs }),
// add to settings.limits or replace the same caps there; the clock of settings.limits, when
// there is one, runs for both engines.
// settings: { games, limits, openings, variant, concurrency, initTimeoutMs, hangTimeoutMs,
//             timeMarginMs, adjudicate, maxPlies, log, onGame(gameNumber, game, names) }
// A Chess960 match (variant 'chess960') sets UCI_Chess960 on both engines.
export async function runMatch(setup1, setup2, settings) {
  const totals = { w: 0, d: 0, l: 0, games: [], faults: { illegal: [], time: [], crash: [], failure: [] },
                  lowestClockMs: { 1: Infinity, 2: Infinity } };
  const names = { 1: setup1.label ?? setup1.command, 2: setup2.label ?? setup2.command };
  let nextGame = 1;

  const variantOptions = settings.variant === 'chess960' ? [['UCI_Chess960', 'true']] : [];
  async function startEngine(setup) {
    const engine = new UciEngine(setup.command, [...variantOptions, ...setup.options],
                                 { label: setup.label ?? setup.command, log: settings.log });
    engine.start();
    await engine.handshake(settings.initTimeoutMs ?? 10000);
    return engine;
  }

  // A started engine, or the fault that kept it from starting.
  async function ensure(slotEngines, which, setup) {
    const current = slotEngines[which];
    if (current && !current.exited && !current.faulted) return { engine: current };
    await current?.stop();
    slotEngines[which] = null;
    try {
      slotEngines[which] = await startEngine(setup);
      names[which] = setup.label ?? slotEngines[which].name;
      return { engine: slotEngines[which] };
    } catch (error) {
      return { error };
    }
  }

  async function slot() {
    const engines = { 1: null, 2: null };
    try {
      while (nextGame <= settings.games) {
        const number = nextGame++;
        const opening = settings.openings[Math.floor((number - 1) / 2) % settings.openings.length];
        const oneIsWhite = number % 2 === 1;
        const started = { 1: await ensure(engines, 1, setup1), 2: await ensure(engines, 2, setup2) };
        let game;
        const sideOf = (which) => ((which === 1) === oneIsWhite ? 'white' : 'black');
        const failedToStart = [1, 2].find((which) => started[which].error);
        if (failedToStart) {
          const error = started[failedToStart].error;
          const side = sideOf(failedToStart);
          game = { result: side === 'white' ? '0-1' : '1-0', reason: error.message,
                   fault: { kind: error.kind ?? 'crash', engine: side, text: error.message },
                   variant: settings.variant ?? 'standard', openingFen: opening.fen, openingSan: [], played: [], plies: 0 };
        } else {
          const white = oneIsWhite ? started[1].engine : started[2].engine;
          const black = oneIsWhite ? started[2].engine : started[1].engine;
          const limitsOf = (setup) => ({ ...settings.limits, ...setup.limits });
          const limits = { w: limitsOf(oneIsWhite ? setup1 : setup2), b: limitsOf(oneIsWhite ? setup2 : setup1) };
          game = await playGame(white, black, opening, limits, settings);
        }
        game.number = number;
        if (game.lowestClockMs) {
          const oneSide = oneIsWhite ? 'w' : 'b', twoSide = oneIsWhite ? 'b' : 'w';
          totals.lowestClockMs[1] = Math.min(totals.lowestClockMs[1], game.lowestClockMs[oneSide]);
          totals.lowestClockMs[2] = Math.min(totals.lowestClockMs[2], game.lowestClockMs[twoSide]);
        }
        game.whiteName = names[oneIsWhite ? 1 : 2];
        game.blackName = names[oneIsWhite ? 2 : 1];
        const oneScore = game.result === '1/2-1/2' ? 0.5 : (game.result === '1-0') === oneIsWhite ? 1 : 0;
        if (oneScore === 1) ++totals.w; else if (oneScore === 0) ++totals.l; else ++totals.d;
        if (game.fault) {
          const which = (game.fault.engine === 'white') === oneIsWhite ? 1 : 2;
          totals.faults[game.fault.kind].push({ game: number, engine: names[which], text: game.fault.text });
          // A late bestmove must not leak into the next game: the engine at fault is replaced.
          if (engines[which]) engines[which].faulted = true;
        }
        totals.games.push(game);
        settings.onGame?.(number, game, names);
      }
    } finally {
      await Promise.all([engines[1]?.stop(), engines[2]?.stop()]);
    }
  }

  const slots = Math.max(1, Math.min(settings.concurrency ?? 1, settings.games));
  await Promise.all(Array.from({ length: slots }, slot));
  totals.games.sort((a, b) => a.number - b.number);
  totals.names = names;
  return totals;
}
