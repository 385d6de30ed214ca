#!/usr/bin/env node
// Start-up cost of the program against a bare Qt WebEngine view on the same page:
// time from process start to the page's load event, and the memory (PSS) of the whole
// process tree once the page is up. Prints the medians and their ratios (target: 1.2 or
// less for both).
//
//   node bench/startup.mjs [runs]      (after `make build`; RZ_BIN_DIR overrides build/bin)
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  binDir, connectPage, freePort, launch, makeProgramFolder, startXvfb, stop,
} from '../tests/e2e/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const page = join(here, 'startup_page/index.html');
const runs = Number(process.argv[2] ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function children(pid) {
  const kids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) kids.push(Number(entry));
    } catch { /* gone already */ }
  }
  return kids;
}

// Proportional set size of a process and all its descendants, in MiB.
function treePss(pid) {
  let kib = 0;
  for (const p of [pid, ...children(pid).flatMap((c) => [c, ...descendants(c)])]) {
    try {
      const m = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) kib += Number(m[1]);
    } catch { /* gone already */ }
  }
  return kib / 1024;
}
function descendants(pid) {
  return children(pid).flatMap((c) => [c, ...descendants(c)]);
}

async function measure(start) {
  const port = await freePort();
  const began = Date.now();
  const run = start(port);
  const { browser, page: view } = await connectPage(port);
  await view.waitForFunction(() => window.loadedAt !== undefined, { timeout: 60000 });
  const loadedAt = await view.evaluate(() => window.loadedAt);
  await sleep(1500); // let the tree settle before weighing it
  const pss = treePss(run.child.pid);
  await view.evaluate(() => window.close());
  browser.disconnect();
  await Promise.race([run.exited, sleep(10000)]);
  stop(run.child);
  return { ms: loadedAt - began, pss };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const xvfb = await startXvfb();
const folder = makeProgramFolder({ page });
const env = (port) => ({
  ...process.env,
  HOME: folder.home,
  XDG_DATA_HOME: join(folder.home, '.local/share'),
  DISPLAY: xvfb.display,
  QTWEBENGINE_DISABLE_SANDBOX: '1',
  QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
});
const startProgram = (port) => launch(folder, xvfb.display, { port });
const startBare = (port) => {
  const child = spawn(join(binDir, 'bench_minimal_webview'), [join(folder.program, 'index.html')],
    { stdio: 'ignore', env: env(port) });
  return { child, exited: new Promise((r) => child.on('exit', r)) };
};

const results = { program: [], bare: [] };
try {
  for (let i = 0; i < runs; ++i) {
    results.bare.push(await measure(startBare));
    results.program.push(await measure(startProgram));
  }
} finally {
  stop(xvfb.process);
  folder.remove();
}

const summary = (name) => ({
  ms: median(results[name].map((r) => r.ms)),
  pss: median(results[name].map((r) => r.pss)),
});
const program = summary('program');
const bare = summary('bare');
console.log(`runs: ${runs} each, medians`);
console.log(`start to page loaded: program ${program.ms.toFixed(0)} ms, bare view ${bare.ms.toFixed(0)} ms, ratio ${(program.ms / bare.ms).toFixed(2)}`);
console.log(`memory (PSS, process tree): program ${program.pss.toFixed(1)} MiB, bare view ${bare.pss.toFixed(1)} MiB, ratio ${(program.pss / bare.pss).toFixed(2)}`);
