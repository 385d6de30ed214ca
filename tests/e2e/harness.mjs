// Starts the real program in a private program folder, data root and X display, and
// reaches its page through the web engine's remote debugging port.
import { spawn } from 'node:child_process';
import { chmodSync, cpSync, mkdirSync, mkdtempSync, rmSync, existsSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const here = dirname(fileURLToPath(import.meta.url));
export const binDir = process.env.RZ_BIN_DIR ?? join(here, '../../build/bin');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An Xvfb on the first free display; resolves with the display name.
export function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve({ process: xvfb, display: ':' + text.trim() });
    });
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error('Xvfb ended with ' + code)));
  });
}

// The four files of the real front end, as the build delivers them.
export const WEB_FILES = ['index.html', 'app.js', 'styles.css', 'codemirror.bundle.js'];

// A temporary program folder: the built executable, the delivered definitions and the
// given page files, since the program folder is the executable's own folder. `realPage`
// delivers the built front end and the seed folders instead of the fixture page.
export function makeProgramFolder({ page = join(here, 'fixture/index.html'), definitions = true, realPage = false } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'rz-e2e-'));
  const program = join(root, 'program');
  mkdirSync(program);
  cpSync(join(binDir, 'ravozovification'), join(program, 'ravozovification'));
  if (definitions) cpSync(join(binDir, 'AppPublic'), join(program, 'AppPublic'));
  if (realPage) {
    for (const name of WEB_FILES) cpSync(join(binDir, name), join(program, name));
    for (const seed of ['PreRenders', 'SpriteTypes'])
      if (existsSync(join(binDir, seed))) cpSync(join(binDir, seed), join(program, seed), { recursive: true });
  } else if (page) cpSync(page, join(program, 'index.html'));
  const home = join(root, 'home');
  mkdirSync(home);
  writeFileSync(join(program, 'settings.json'), JSON.stringify(OFFLINE_SETTINGS));
  // The system opener the program hands outside links and folders to: it only writes down
  // what it was asked to open, so no real browser or file manager starts during a test.
  const fakeBin = join(root, 'opener');
  mkdirSync(fakeBin);
  const opened = join(root, 'opened.txt');
  writeFileSync(join(fakeBin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`);
  chmodSync(join(fakeBin, 'xdg-open'), 0o755);
  return {
    root,
    program,
    fakeBin,
    opened,
    home,
    dataRoot: join(home, '.local/share/RavoZovification'),
    // Best effort: a helper process of the web engine may still be letting go of a file;
    // a leftover temporary folder is no failure of the program under test.
    remove: () => {
      try {
        rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (error) {
        console.error(`could not remove ${root}: ${error.message}`);
      }
    },
  };
}

// Every outside service of the program points at a closed local port, so a test run never
// reaches for a real host (start-up provisioning, content sync, front-end update).
const CLOSED = '127.0.0.1:9';
export const OFFLINE_SETTINGS = {
  api_host: CLOSED,
  raw_host: CLOSED,
  java_api_base: `http://${CLOSED}`,
  ffdec_release_base: `http://${CLOSED}`,
  ffdec_release_api: `http://${CLOSED}/release`,
};

// settings.json in the program folder: the offline defaults with `extra` on top.
export function writeSettings(folder, extra = {}) {
  writeFileSync(join(folder.program, 'settings.json'), JSON.stringify({ ...OFFLINE_SETTINGS, ...extra }));
}

// Runs the program; `exited` resolves with {code, stdout, stderr}.
export function launch(folder, display, { port, env = {} } = {}) {
  const child = spawn(join(folder.program, 'ravozovification'), [], {
    cwd: folder.root,
    // Its own process group, so stopping it also ends the web engine's helper processes.
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
    env: {
      ...process.env,
      HOME: folder.home,
      XDG_DATA_HOME: join(folder.home, '.local/share'),
      PATH: `${folder.fakeBin}:${process.env.PATH}`,
      BROWSER: join(folder.fakeBin, 'xdg-open'),
      DISPLAY: display,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      TESK_NO_BOX: '1',
      ...(port ? { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` } : {}),
      ...env,
    },
  });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (c) => (stdout += c));
  child.stderr.on('data', (c) => (stderr += c));
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal, stdout, stderr })));
  return { child, exited, output: () => ({ stdout, stderr }) };
}

// Connects to the program's web engine and returns the page showing index.html.
export async function connectPage(port, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
      for (;;) {
        const pages = await browser.pages();
        const page = pages.find((p) => p.url().endsWith('/index.html'));
        if (page) return { browser, page };
        if (Date.now() > deadline) throw new Error('index.html never showed up');
        await sleep(100);
      }
    } catch (error) {
      lastError = error;
      await sleep(200);
    }
  }
  throw lastError ?? new Error('no connection');
}

// Ends the process and waits until it is gone (SIGKILL after 10 s), so a test never removes
// a folder the program or its web engine is still writing into.
export async function stop(processHandle) {
  if (!processHandle || processHandle.exitCode !== null || processHandle.signalCode !== null) return;
  const gone = new Promise((resolve) => processHandle.once('exit', resolve));
  const signal = (name) => {
    try {
      process.kill(-processHandle.pid, name); // the whole group when it has one
    } catch {
      processHandle.kill(name);
    }
  };
  signal('SIGTERM');
  const timer = setTimeout(() => signal('SIGKILL'), 10000);
  await gone;
  clearTimeout(timer);
}

// The FFDec contract double, built beside the program but outside its delivery folder.
export const ffdecDouble = process.env.RZ_FFDEC_DOUBLE ?? join(binDir, '../doubles/ffdec');

// A menu file in the double's format: the target class with its constructor at body 5.
export function fakeMenuSwf() {
  const pcode = ['method', 'name null', 'returns null', 'body', 'maxstack 1', 'localcount 1',
    'initscopedepth 10', 'maxscopedepth 11', 'code', 'getlocal0', 'pushscope', 'getlocal0',
    'constructsuper 0', 'returnvoid', 'end ; code', 'end ; body', 'end ; method', ''].join('\n');
  const cls = 'a_BattlePassSplashArtButton';
  return JSON.stringify({
    format: 'ffdec-double-swf',
    classes: [{
      name: cls, package: '', extends: 'MovieClip',
      methods: [{ name: cls, constructor: true, body_index: 5, method_index: 4, pcode }],
    }],
    shapes: {},
    faults: { crash_on: [], replace_no_output: false, export_quiet: false, export_exit: 0 },
    replaced: [],
  });
}

export { existsSync };
