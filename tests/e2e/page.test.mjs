// The real front end in the real window: a scheme designed with the page's own controls,
// installed into a menu file through the FFDec double, listed and removed again, with the
// files on disk checked after each step; then the front-end update reaching the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  WEB_FILES, binDir, connectPage, fakeMenuSwf, ffdecDouble, freePort, launch, makeProgramFolder,
  startXvfb, stop, writeSettings,
} from './harness.mjs';

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(() => stop(xvfb?.process));

// Replaces a field's text with real keystrokes, the way a user retypes it.
async function typeInto(page, selector, text) {
  await page.focus(selector);
  await page.$eval(selector, (e) => e.select());
  await page.keyboard.press('Backspace');
  await page.type(selector, text);
}

async function noticeAfter(page, action) {
  await page.evaluate(() => { document.getElementById('notice').hidden = true; });
  await action();
  await page.waitForSelector('#notice:not([hidden])', { timeout: 60000 });
  return page.$eval('#notice', (n) => ({
    kind: n.className.replace('notice', '').trim(),
    text: document.getElementById('notice-text').textContent,
  }));
}

const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));

// A stand-in of the content repository's two services on one local HTTPS port, holding
// one sprite type; the program is pointed at it through settings.json in its folder.
const REMOTE_SPRITE = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">' +
  '<rect data-swap="Hair_Swap" width="10" height="10" fill="#000"/></svg>\n';
async function startRepository(folder) {
  const cert = join(folder.root, 'cert.pem');
  const key = join(folder.root, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
    '-nodes', '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
  const commit = 'c'.repeat(40);
  const blob = createHash('sha1').update(`blob ${Buffer.byteLength(REMOTE_SPRITE)}\0${REMOTE_SPRITE}`).digest('hex');
  // The file is held back until the test listens for the page event.
  let release;
  const released = new Promise((ok) => { release = ok; });
  const server = createHttpsServer({ cert: readFileSync(cert), key: readFileSync(key) }, async (req, res) => {
    if (req.url === '/repos/tester/library/commits/main') res.end(commit);
    else if (req.url === `/repos/tester/library/git/trees/${commit}?recursive=1`)
      res.end(JSON.stringify({ tree: [{ path: 'SpriteTypes/Remoto.xml', type: 'blob', sha: blob }], truncated: false }));
    else if (req.url === `/tester/library/${commit}/SpriteTypes/Remoto.xml`) {
      await released;
      res.end(REMOTE_SPRITE);
    }
    else res.writeHead(404).end();
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const host = `127.0.0.1:${server.address().port}`;
  writeSettings(folder, {
    repo_owner: 'tester', repo_name: 'library', api_host: host, raw_host: host, extra_ca_certificates: cert,
  });
  return { close: () => server.close(), release };
}

describe('designing, installing and removing a scheme in the real page', () => {
  let folder, program, browser, page, menu, repository;
  const pageErrors = [];

  before(async () => {
    folder = makeProgramFolder({ realPage: true });
    repository = await startRepository(folder);
    const game = join(folder.home, 'game');
    mkdirSync(game);
    menu = join(game, 'UI_MainMenu.swf');
    writeFileSync(menu, fakeMenuSwf());
    const port = await freePort();
    program = launch(folder, xvfb.display, { port, env: { TESK_NO_WEB_SYNC: '1' } });
    ({ browser, page } = await connectPage(port));
    page.on('pageerror', (e) => pageErrors.push(e.message));
    await page.waitForSelector('body[data-ready="true"]', { timeout: 60000 });
  });
  after(async () => {
    await browser?.disconnect();
    await stop(program?.child);
    repository?.close();
    folder?.remove();
  });

  test('the window shows the editor, connected to the program', async () => {
    assert.equal(await page.title(), 'Tesk Modification — Brawlhalla Colour Scheme Editor');
    assert.equal(await page.$eval('#bridge-missing', (e) => e.hidden), true);
    // Real answers of the program: the library was seeded, the version row answered.
    await page.click('#tab-settings');
    await page.waitForFunction(() => /Versión de la interfaz: la incluida|bundled/.test(
      document.getElementById('app-version').textContent));
    assert.ok(existsSync(join(folder.dataRoot, 'SpriteTypes/Guerrero.xml')));
    const sprites = await page.$$eval('#sprite-type-select option', (o) => o.map((x) => x.value));
    assert.ok(sprites.includes('Guerrero.xml'), sprites.join(','));
  });

  test('the content sync brings a sprite type and the page hears of it', async () => {
    await page.evaluate(() => {
      window.addEventListener('tesk-content-updated', (e) => { window.__heard = e.detail; });
    });
    repository.release();
    await page.waitForFunction(() => window.__heard, { timeout: 90000 });
    assert.deepEqual(await page.evaluate(() => window.__heard), { updated: 1, removed: 0 });
    // The page reads its sprite types again when the event arrives.
    await page.waitForFunction(
      () => Array.from(document.querySelectorAll('#sprite-type-select option')).some((o) => o.value === 'Remoto.xml'),
      { timeout: 90000 });
    assert.equal(readFileSync(join(folder.dataRoot, 'SpriteTypes/Remoto.xml'), 'utf8'), REMOTE_SPRITE);
    assert.ok(existsSync(join(folder.dataRoot, 'sync/content_manifest.json')));
  });

  test('a scheme set through the designer is installed, listed and removed', async () => {
    await page.click('#tab-editor');
    await typeInto(page, '#scheme-name', 'Prueba E2E');
    const colours = { Hair_Swap: '12AB34', Cloth_Swap: 'C0FFEE', Weapon_Swap: '0A0B0C' };
    for (const [swap, hex] of Object.entries(colours)) await typeInto(page, `#swap-${swap}`, hex);
    const xml = await page.evaluate(() => window.__rzPage.getXml());
    assert.match(xml, /<Hair_Swap>#12AB34<\/Hair_Swap>/);

    await page.click('#tab-install');
    await page.waitForSelector('#panel-install:not([hidden])');
    const pushbyte = Number(await page.$eval('#pushbyte-select', (s) => s.value));
    assert.ok(pushbyte >= 1 && pushbyte <= 64, String(pushbyte));
    await page.click('#paths summary');
    await typeInto(page, '#ffdec-path', ffdecDouble);
    await typeInto(page, '#swf-path', menu);

    const installed = await noticeAfter(page, () => page.click('#install-button'));
    assert.equal(installed.kind, 'success', installed.text);

    // The list shows it, from the program's own store.
    await page.waitForFunction(() => document.querySelector('#installed-list .item-main'));
    const listed = await page.$$eval('#installed-list li', (l) => l.map((x) => x.textContent));
    assert.equal(listed.length, 1);
    assert.match(listed[0], new RegExp(`^Prueba E2E.*en ${pushbyte} · `));

    // On disk: the store, the P-code, the backup and one injection into the menu file.
    const store = readJson(join(folder.dataRoot, 'installed_schemes.json'));
    assert.deepEqual(Object.keys(store), ['Prueba E2E']);
    assert.equal(store['Prueba E2E'].pushbyte, pushbyte);
    for (const hex of Object.values(colours)) assert.ok(store['Prueba E2E'].colors.includes(parseInt(hex, 16)), hex);
    const pcode = readFileSync(join(folder.dataRoot, 'export/MultiColorSwap.pcode'), 'utf8');
    assert.match(pcode, new RegExp(`pushbyte ${pushbyte}\\r\\n`));
    assert.ok(existsSync(menu + '.bak'));
    let swf = readJson(menu);
    assert.equal(swf.replaced.length, 1);
    assert.equal(swf.replaced[0].body_index, 5);
    assert.match(swf.replaced[0].text, new RegExp(`pushbyte ${pushbyte}\\b`));

    const removed = await noticeAfter(page, () => page.click('#installed-list button[aria-label="Quitar Prueba E2E"]'));
    assert.equal(removed.kind, 'success', removed.text);
    await page.waitForFunction(() => document.querySelector('#installed-list li.empty'));
    assert.deepEqual(readJson(join(folder.dataRoot, 'installed_schemes.json')), {});
    swf = readJson(menu);
    assert.equal(swf.replaced.length, 2);
    assert.doesNotMatch(swf.replaced[1].text, new RegExp(`pushbyte ${pushbyte}\\b`));
  });

  test('a call that fails in the program reaches the page as an error with its text', async () => {
    // No game anywhere in this HOME: the GameBanana copy cannot be made.
    await page.click('#profile-gamebanana + span');
    await page.waitForFunction(() => document.querySelector('#installed-list li.empty.error'));
    assert.equal(
      await page.$eval('#installed-list li.empty.error', (e) => e.textContent),
      'No pude encontrar UI_MainMenu.swf automaticamente para crear el build de GameBanana. Indica la ruta a mano.',
    );
    assert.deepEqual(pageErrors, []);
  });
});

describe('closing the window', () => {
  test('ends the run with status 0 while the background downloads still wait', async () => {
    const folder = makeProgramFolder({ realPage: true });
    // Both services accept the connection and never answer.
    const waiting = [];
    const server = createServer((req, res) => waiting.push(res));
    await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
    const base = `http://127.0.0.1:${server.address().port}`;
    writeSettings(folder, {
      api_host: `127.0.0.1:${server.address().port}`, raw_host: `127.0.0.1:${server.address().port}`,
    });
    let program;
    try {
      const port = await freePort();
      program = launch(folder, xvfb.display, { port, env: { TESK_WEB_BASE: base } });
      const { browser, page } = await connectPage(port);
      await page.waitForSelector('body[data-ready="true"]', { timeout: 60000 });
      const deadline = Date.now() + 30000;
      while (waiting.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      assert.ok(waiting.length > 0, 'the update check was under way');
      await page.evaluate(() => window.close());
      browser.disconnect();
      const { code, signal } = await program.exited;
      assert.deepEqual({ code, signal }, { code: 0, signal: null });
    } finally {
      await stop(program?.child);
      waiting.forEach((res) => res.destroy());
      server.close();
      folder.remove();
    }
  });
});

describe('front-end update', () => {
  test('a new front end is announced in the page and in use after a restart', async () => {
    const folder = makeProgramFolder({ realPage: true });
    const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');
    const served = Object.fromEntries(WEB_FILES.map((n) => [n, readFileSync(join(binDir, n))]));
    served['styles.css'] = Buffer.concat([served['styles.css'], Buffer.from('\n/* 2.0.0 */\n')]);
    const manifest = JSON.stringify({
      version: '2.0.0',
      files: Object.fromEntries(WEB_FILES.map((n) => [n, sha(served[n])])),
    });
    const server = createServer((req, res) => {
      const name = req.url.replace(/^\/web\//, '');
      if (name === 'web_manifest.json') res.end(manifest);
      else if (served[name]) res.end(served[name]);
      else res.writeHead(404).end();
    });
    await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
    const env = { TESK_WEB_BASE: `http://127.0.0.1:${server.address().port}/web/` };
    let program;
    try {
      // First run: the check stages the new set and the page shows the banner.
      let port = await freePort();
      program = launch(folder, xvfb.display, { port, env });
      let { browser, page } = await connectPage(port);
      await page.waitForSelector('#tesk-update-banner', { timeout: 90000 });
      assert.match(await page.$eval('#tesk-update-banner', (b) => b.textContent),
        /Update 2\.0\.0 downloaded\. Close and reopen the app to apply it\./);
      assert.ok(existsSync(join(folder.dataRoot, 'updates/web/styles.css')));
      await page.evaluate(() => window.close());
      browser.disconnect();
      assert.equal((await program.exited).code, 0);

      // Second run: the staged set is applied before the page is looked up, and served.
      port = await freePort();
      program = launch(folder, xvfb.display, { port, env });
      ({ browser, page } = await connectPage(port));
      assert.equal(page.url(), 'file://' + join(folder.dataRoot, 'engine/index.html'));
      await page.waitForSelector('body[data-ready="true"]', { timeout: 60000 });
      assert.ok(readFileSync(join(folder.dataRoot, 'engine/styles.css'), 'utf8').endsWith('/* 2.0.0 */\n'));
      await page.click('#tab-settings');
      await page.waitForFunction(() => document.getElementById('app-version').textContent.includes('2.0.0'));
      await page.evaluate(() => window.close());
      browser.disconnect();
      assert.equal((await program.exited).code, 0);
    } finally {
      await stop(program?.child);
      server.close();
      folder.remove();
    }
  });
});
