// The scheme being designed: the swap grid, the XML document, the palette and the sprite
// preview, kept in step with each other. The XML text is what gets installed and exported.
import * as S from './scheme.js';
import * as Sprite from './sprite.js';
import { $, el, debounce } from './dom.js';
import * as store from './store.js';
import { notify } from './ui.js';

const CM = window.RZCodeMirror;

export const scheme = {
    name: S.DEFAULT_NAME,
    colors: { ...S.DEFAULT_COLORS },
    invalidHex: new Map(), // swap key -> rejected text
    xmlOk: true,
    xmlErrors: [],
    eol: '\n', // line break and BOM of an imported file, so an export gives back its bytes
    bom: false,
};

const listeners = [];
export function onSchemeChange(fn) {
    listeners.push(fn);
}
function changed() {
    listeners.forEach((fn) => fn());
}

export function schemeSendable() {
    if (scheme.invalidHex.size) return 'Hay colores no válidos en el diseñador.';
    if (!scheme.xmlOk) return `El XML tiene errores: ${scheme.xmlErrors[0] || ''}`;
    if (!scheme.name.trim()) return 'Ponle un nombre al esquema.';
    return null;
}

// ---- XML editor ---------------------------------------------------------------------

let view = null;
let fromDesigner = false;
const setErrorLine = CM.StateEffect.define();
const errorLineField = CM.StateField.define({
    create: () => CM.Decoration.none,
    update(deco, tr) {
        let next = deco.map(tr.changes);
        for (const e of tr.effects) {
            if (!e.is(setErrorLine)) continue;
            if (e.value === null || e.value < 1) next = CM.Decoration.none;
            else {
                const line = tr.state.doc.line(Math.min(e.value, tr.state.doc.lines));
                next = CM.Decoration.set([CM.Decoration.line({ class: 'cm-error-line' }).range(line.from)]);
            }
        }
        return next;
    },
    provide: (f) => CM.EditorView.decorations.from(f),
});

export function getXml() {
    return view.state.doc.toString();
}

// A whole-document replacement is one undo step of its own, never merged with typing
// around it, so Ctrl+Z gives back exactly the text it replaced.
function replaceXml(text) {
    view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: text },
        annotations: [CM.isolateHistory.of('full'), CM.Transaction.userEvent.of('set')],
    });
}

// Replaces the document with a fresh one (import, new scheme): the designer follows.
export function setXml(text, { eol = '\n', bom = false } = {}) {
    scheme.eol = eol;
    scheme.bom = bom;
    replaceXml(text);
}

const persistXml = debounce(() => store.save('scheme', getXml()), 300);

function onXmlChanged() {
    persistXml();
    if (fromDesigner) return;
    const parsed = S.parseSchemeXml(getXml());
    scheme.xmlOk = parsed.ok;
    scheme.xmlErrors = parsed.errors;
    if (parsed.ok) {
        scheme.name = parsed.name;
        scheme.colors = parsed.colors;
        scheme.invalidHex.clear();
        refreshDesigner();
    }
    showXmlStatus(parsed);
    changed();
}

function showXmlStatus(parsed) {
    const status = $('xml-status');
    if (parsed.ok) {
        status.className = 'xml-status ok';
        status.textContent = parsed.missing.length
            ? `XML válido. Faltan ${parsed.missing.length} colores (quedan en negro): ${parsed.missing.join(', ')}.`
            : 'XML válido.';
    } else {
        status.className = 'xml-status error';
        status.textContent = parsed.errors.join(' ');
    }
    // Decorations cannot change inside the update that reported the edit.
    setTimeout(() => view.dispatch({ effects: setErrorLine.of(parsed.ok ? null : parsed.errorLine) }), 0);
}

// Designer edits go into the text in place; when the text cannot be edited (it does not
// parse), the designer's scheme replaces it. Undo in the editor brings the old text back.
function pushToXml(edit) {
    let text = getXml();
    let next = scheme.xmlOk ? edit(text) : null;
    if (next === null) next = S.schemeToXml(scheme.name, scheme.colors);
    if (next === text) return;
    fromDesigner = true;
    try {
        replaceXml(next);
    } finally {
        fromDesigner = false;
    }
    if (!scheme.xmlOk) {
        scheme.xmlOk = true;
        scheme.xmlErrors = [];
        showXmlStatus(S.parseSchemeXml(next));
    }
}

function createEditor(doc) {
    view = new CM.EditorView({
        parent: $('xml-editor'),
        state: CM.EditorState.create({
            doc,
            extensions: [
                CM.lineNumbers(),
                CM.highlightActiveLineGutter(),
                CM.highlightActiveLine(),
                CM.history(),
                // A steady cursor: no animation runs while the page sits idle.
                CM.drawSelection({ cursorBlinkRate: 0 }),
                CM.indentOnInput(),
                CM.bracketMatching(),
                CM.syntaxHighlighting(CM.defaultHighlightStyle, { fallback: true }),
                CM.xml(),
                CM.keymap.of([...CM.defaultKeymap, ...CM.historyKeymap]),
                errorLineField,
                CM.EditorView.contentAttributes.of({ 'aria-label': 'Documento XML del esquema' }),
                CM.EditorView.updateListener.of((u) => {
                    if (u.docChanged) onXmlChanged();
                }),
            ],
        }),
    });
}

// ---- Designer -----------------------------------------------------------------------

function buildGrid() {
    const grid = $('swap-grid');
    grid.append(el('span', { class: 'corner' }));
    for (const c of S.SWAP_COLUMNS) grid.append(el('span', { class: 'col-head', 'aria-hidden': 'true' }, c));
    for (const row of S.SWAP_ROWS) {
        grid.append(el('span', { class: 'row-head', 'aria-hidden': 'true' }, row.label));
        for (const key of row.keys) {
            if (!key) {
                grid.append(el('span', { class: 'swap none', 'aria-hidden': 'true' }));
                continue;
            }
            const label = S.swapLabel(key);
            const pick = el('input', {
                type: 'color',
                id: `pick-${key}`,
                class: 'pick',
                'aria-label': `${label}: selector de color`,
                title: key,
                'data-swap-key': key,
            });
            const hex = el('input', {
                type: 'text',
                id: `swap-${key}`,
                class: 'hex',
                'aria-label': `${label} (${key}), color hexadecimal`,
                maxlength: '9',
                spellcheck: 'false',
                autocomplete: 'off',
                'data-swap-key': key,
            });
            pick.addEventListener('input', () => {
                hex.value = pick.value.toUpperCase();
                setSwap(key, pick.value);
            });
            hex.addEventListener('input', () => setSwap(key, hex.value));
            hex.addEventListener('blur', () => {
                if (!scheme.invalidHex.has(key)) hex.value = `#${scheme.colors[key]}`;
            });
            grid.append(el('div', { class: 'swap', 'data-swap-cell': key }, pick, hex));
        }
    }
}

function setSwap(key, text) {
    const hex = S.normalizeHex(text);
    const field = $(`swap-${key}`);
    if (!hex) {
        scheme.invalidHex.set(key, text);
        field.setAttribute('aria-invalid', 'true');
        showHexStatus();
        changed();
        return;
    }
    scheme.invalidHex.delete(key);
    field.removeAttribute('aria-invalid');
    showHexStatus();
    scheme.colors[key] = hex;
    $(`pick-${key}`).value = `#${hex.toLowerCase()}`;
    pushToXml((t) => S.setSwapInXml(t, key, hex));
    paint();
    changed();
}

function showHexStatus() {
    const status = $('hex-status');
    if (!scheme.invalidHex.size) {
        status.hidden = true;
        status.textContent = '';
        return;
    }
    const parts = [];
    for (const [key, text] of scheme.invalidHex) parts.push(`${S.swapLabel(key)} («${text}»)`);
    status.textContent = `Color no válido en ${parts.join(', ')}. Usa 6 cifras hexadecimales, por ejemplo #FF8800.`;
    status.hidden = false;
}

function refreshDesigner() {
    $('scheme-name').value = scheme.name;
    for (const key of S.SWAP_KEYS) {
        const hex = scheme.colors[key];
        const field = $(`swap-${key}`);
        if (document.activeElement !== field || S.normalizeHex(field.value) !== hex) field.value = `#${hex}`;
        field.removeAttribute('aria-invalid');
        $(`pick-${key}`).value = `#${hex.toLowerCase()}`;
    }
    showHexStatus();
    paint();
}

function buildPalette() {
    const pal = $('palette');
    for (const row of S.SWAP_ROWS) {
        for (const key of row.keys) pal.append(el('span', { class: key ? 'chip' : 'chip none', 'data-chip': key || '' }));
    }
}

// ---- Preview ------------------------------------------------------------------------

export const sprite = { entry: null, root: null, targets: new Map(), groups: [] };

export function showSprite(entry) {
    const box = $('preview');
    box.textContent = '';
    sprite.entry = entry;
    sprite.root = null;
    sprite.targets = new Map();
    sprite.groups = [];
    if (!entry) {
        box.append(el('p', { class: 'empty' }, 'Sin sprite types todavía.'));
        changed();
        return;
    }
    try {
        const parsed = Sprite.parseSpriteSvg(entry.xml);
        const root = document.importNode(parsed, true);
        if (!root.getAttribute('viewBox')) {
            const { width, height } = Sprite.svgSize(root);
            root.setAttribute('viewBox', `0 0 ${width} ${height}`);
        }
        root.removeAttribute('width');
        root.removeAttribute('height');
        root.setAttribute('role', 'img');
        root.setAttribute('aria-label', `Vista previa con el sprite ${entry.name}`);
        root.setAttribute('focusable', 'false');
        box.append(root);
        sprite.root = root;
        sprite.targets = Sprite.swapTargets(root);
        sprite.groups = Sprite.characterGroups(root);
        paint();
    } catch (err) {
        box.append(el('p', { class: 'empty error' }, err.message));
    }
    changed();
}

export function prerenderKey() {
    const key = sprite.root ? sprite.root.getAttribute('data-prerender-key') : null;
    return key && key.trim() ? key.trim() : 'color';
}

function paint() {
    for (const chip of $('palette').children) {
        const key = chip.getAttribute('data-chip');
        if (key) chip.style.background = `#${scheme.colors[key]}`;
    }
    if (sprite.root) Sprite.applyColors(sprite.targets, scheme.colors);
}

// ---- Import / export ----------------------------------------------------------------

async function importFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const bom = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
    let text = new TextDecoder('utf-8').decode(bytes);
    const eol = text.includes('\r\n') ? '\r\n' : '\n';
    text = text.replace(/\r\n/g, '\n');
    let note = `Importado «${file.name}».`;
    if (S.rootNameOf(text) === S.BATCH_ROOT_NAME) {
        const first = S.firstSchemeOfBatch(text);
        if (!first) {
            notify('error', `«${file.name}» no contiene ningún ColorSchemeType.`);
            return;
        }
        text = first;
        note = `Importado el primer esquema de «${file.name}».`;
    }
    setXml(text, { eol, bom });
    notify(scheme.xmlOk ? 'success' : 'error', scheme.xmlOk ? note : `${note} El XML tiene errores: revísalo en el editor.`);
}

let exportUrl = null;

function onExportClick(e) {
    const text = getXml();
    const parsed = S.parseSchemeXml(text);
    if (!parsed.ok) {
        e.preventDefault();
        notify('error', `Corrige el XML antes de exportar: ${parsed.errors[0]}`);
        return;
    }
    const body = scheme.eol === '\n' ? text : text.replace(/\n/g, scheme.eol);
    const blob = new Blob(scheme.bom ? ['\uFEFF', body] : [body], { type: 'application/xml' });
    if (exportUrl) URL.revokeObjectURL(exportUrl);
    exportUrl = URL.createObjectURL(blob);
    const link = e.currentTarget;
    link.href = exportUrl;
    link.download = S.exportFileName(parsed.name || scheme.name);
}

// ---- Start-up -----------------------------------------------------------------------

export function initEditor() {
    buildGrid();
    buildPalette();
    const saved = store.load('scheme');
    createEditor(saved || S.schemeToXml(S.DEFAULT_NAME, S.DEFAULT_COLORS));
    const parsed = S.parseSchemeXml(getXml());
    scheme.xmlOk = parsed.ok;
    scheme.xmlErrors = parsed.errors;
    if (parsed.ok) {
        scheme.name = parsed.name;
        scheme.colors = parsed.colors;
    }
    refreshDesigner();
    showXmlStatus(parsed);

    $('scheme-name').addEventListener('input', (e) => {
        scheme.name = e.target.value;
        pushToXml((t) => S.setNameInXml(t, scheme.name));
        changed();
    });
    $('new-scheme').addEventListener('click', () => {
        setXml(S.schemeToXml(S.DEFAULT_NAME, S.DEFAULT_COLORS));
        notify('info', 'Esquema nuevo. Puedes deshacerlo con Ctrl+Z en el XML.');
    });
    $('import-button').addEventListener('click', () => $('import-file').click());
    $('import-file').addEventListener('change', async (e) => {
        const file = e.target.files && e.target.files[0];
        e.target.value = '';
        if (file) await importFile(file).catch((err) => notify('error', `No pude leer el archivo: ${err.message}`));
    });
    $('export-link').addEventListener('click', onExportClick);
    // Clicking a part of the sprite jumps to the colour that paints it.
    $('preview').addEventListener('click', (e) => {
        const target = e.target.closest ? e.target.closest('[data-swap]') : null;
        const field = target ? $(`swap-${target.getAttribute('data-swap')}`) : null;
        if (field) {
            field.focus();
            field.select();
        }
    });
    // Automation and tests reach the document without simulating keystrokes.
    window.__rzPage = { getXml, setXml: (t) => setXml(t), scheme };
}
