// Builds the four delivered files into the folder given as the first argument:
// index.html, styles.css, app.js (the page's modules) and codemirror.bundle.js.
// The web view is Qt WebEngine 6.4, a Chromium 102, so nothing newer may reach it.
import { build } from 'esbuild';
import { copyFile, mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] || join(here, 'dist'));
await mkdir(out, { recursive: true });

const common = { bundle: true, format: 'iife', target: 'chrome102', minify: true, legalComments: 'none', logLevel: 'warning' };
await build({ ...common, entryPoints: [join(here, 'src/codemirror-entry.js')], globalName: 'RZCodeMirror', outfile: join(out, 'codemirror.bundle.js') });
await build({ ...common, entryPoints: [join(here, 'src/main.js')], outfile: join(out, 'app.js'), minify: false });
for (const f of ['index.html', 'styles.css']) await copyFile(join(here, f), join(out, f));
