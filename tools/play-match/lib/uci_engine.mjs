// One UCI engine as a child process: the handshake, new games, and one search at a time.
// Every wait has a deadline; an engine that exits, or does not answer in time, makes the
// waiting call throw an EngineFault that names what went wrong.
import { spawn } from 'node:child_process';

export class EngineFault extends Error {
  // kind: 'crash' (the process ended or could not start) or 'failure' (no answer in time).
  constructor(kind, message) {
    super(message);
    this.kind = kind;
  }
}

export class UciEngine {
  // command: a shell command line; options: [name, value] pairs sent after uciok.
  constructor(command, options = [], { label = command, log = null } = {}) {
    this.command = command;
    this.options = options;
    this.label = label;
    this.log = log;  // function(line) for the traffic, or null
    this.name = label;
    this.lines = [];  // received lines not yet consumed
    this.waiter = null;
    this.exited = false;
    this.exitText = '';
    this.stderrTail = [];
  }

  start() {
    // Its own process group, so that a stop also ends whatever the command line started.
    this.child = spawn('sh', ['-c', `exec ${this.command}`], { stdio: ['pipe', 'pipe', 'pipe'], detached: true });
    let pending = '';
    this.child.stdout.on('data', (chunk) => {
      pending += chunk.toString('latin1');
      let newline;
      while ((newline = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, newline).replace(/\r$/, '');
        pending = pending.slice(newline + 1);
        this.log?.(`${this.label} > ${line}`);
        this.lines.push(line);
      }
      this.wake();
    });
    this.child.stderr.on('data', (chunk) => {
      this.stderrTail.push(...chunk.toString('latin1').split('\n').filter(Boolean));
      this.stderrTail = this.stderrTail.slice(-5);
    });
    this.child.stdin.on('error', () => {});  // a write after the engine died; the exit reports it
    this.child.on('error', (error) => this.markExited(`could not start: ${error.message}`));
    this.child.on('exit', (code, signal) => this.markExited(signal ? `killed by ${signal}` : `exit status ${code}`));
  }

  markExited(text) {
    if (this.exited) return;
    this.exited = true;
    this.exitText = text + (this.stderrTail.length ? ` (stderr: ${this.stderrTail.join(' | ')})` : '');
    this.wake();
  }

  wake() {
    const waiter = this.waiter;
    this.waiter = null;
    waiter?.();
  }

  send(line) {
    this.log?.(`${this.label} < ${line}`);
    if (!this.exited) this.child.stdin.write(line + '\n');
  }

  // The first line that satisfies the test, with the lines before it; throws on exit or timeout.
  async waitFor(test, timeoutMs, what) {
    const deadline = Date.now() + timeoutMs;
    const skipped = [];
    for (;;) {
      while (this.lines.length) {
        const line = this.lines.shift();
        if (test(line)) return { line, skipped };
        skipped.push(line);
      }
      if (this.exited) throw new EngineFault('crash', `${this.label} ended while waiting for ${what}: ${this.exitText}`);
      const left = deadline - Date.now();
      if (left <= 0) throw new EngineFault('failure', `${this.label}: no ${what} within ${timeoutMs} ms`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiter = () => { clearTimeout(timer); resolve(); };
      });
    }
  }

  async handshake(timeoutMs) {
    this.send('uci');
    const { skipped } = await this.waitFor((l) => l === 'uciok', timeoutMs, 'uciok');
    const id = skipped.find((l) => l.startsWith('id name '));
    if (id) this.name = id.slice(8).trim();
    for (const [name, value] of this.options)
      this.send(value === undefined ? `setoption name ${name}` : `setoption name ${name} value ${value}`);
    await this.ready(timeoutMs);
  }

  async ready(timeoutMs) {
    this.send('isready');
    await this.waitFor((l) => l === 'readyok', timeoutMs, 'readyok');
  }

  async newGame(timeoutMs) {
    this.send('ucinewgame');
    await this.ready(timeoutMs);
  }

  // Sends the position and the go line and waits for bestmove.  Returns the move text, the
  // time from the go line to the bestmove line, and the last score and depth of the info lines.
  async search(positionLine, goLine, timeoutMs) {
    this.lines = [];  // nothing left over belongs to this search
    this.send(positionLine);
    const started = process.hrtime.bigint();
    this.send(goLine);
    let score = null, depth = null;
    const { line } = await this.waitFor((l) => {
      if (l.startsWith('info ')) {
        const s = /\bscore (cp|mate) (-?\d+)/.exec(l);
        if (s) score = s[1] === 'cp' ? { cp: Number(s[2]) } : { mate: Number(s[2]) };
        const d = /\bdepth (\d+)/.exec(l);
        if (d && s) depth = Number(d[1]);
        return false;
      }
      return l.startsWith('bestmove');
    }, timeoutMs, 'bestmove');
    const elapsedMs = Number(process.hrtime.bigint() - started) / 1e6;
    const move = line.split(/\s+/)[1] ?? '';
    return { move, elapsedMs, score, depth };
  }

  // quit, then a kill of the process group if it is still there after a moment.
  async stop() {
    if (!this.child) return;
    if (!this.exited) {
      this.send('quit');
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, 1000);
        this.child.once('exit', () => { clearTimeout(timer); resolve(); });
      });
    }
    try { process.kill(-this.child.pid, 'SIGKILL'); } catch { /* already gone */ }
  }
}
