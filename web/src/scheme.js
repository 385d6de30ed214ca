// The scheme document as the page sees it: the 30 swap keys laid out like the game's
// palette, strict colour parsing, and small text edits so that designer changes keep the
// user's own XML layout (comments, indentation, prefix style) intact.

export const SWAP_COLUMNS = ['VL', 'Lt', 'Base', 'Dk', 'VD', 'Acc'];

// Rows and columns of the game's palette; null marks a cell the row does not have.
export const SWAP_ROWS = [
    { label: 'Hair', keys: [null, 'HairLt_Swap', 'Hair_Swap', 'HairDk_Swap', null, null] },
    {
        label: 'Body',
        keys: ['Body1VL_Swap', 'Body1Lt_Swap', 'Body1_Swap', 'Body1Dk_Swap', 'Body1VD_Swap', 'Body1Acc_Swap'],
    },
    {
        label: 'Body2',
        keys: ['Body2VL_Swap', 'Body2Lt_Swap', 'Body2_Swap', 'Body2Dk_Swap', 'Body2VD_Swap', 'Body2Acc_Swap'],
    },
    {
        label: 'Special',
        keys: [
            'SpecialVL_Swap', 'SpecialLt_Swap', 'Special_Swap', 'SpecialDk_Swap', 'SpecialVD_Swap',
            'SpecialAcc_Swap',
        ],
    },
    { label: 'Cloth', keys: ['ClothVL_Swap', 'ClothLt_Swap', 'Cloth_Swap', 'ClothDk_Swap', null, null] },
    {
        label: 'Weapon',
        keys: ['WeaponVL_Swap', 'WeaponLt_Swap', 'Weapon_Swap', 'WeaponDk_Swap', null, 'WeaponAcc_Swap'],
    },
];

// Document order: the order of the game's colour array.
export const SWAP_KEYS = [
    'HairLt_Swap', 'Hair_Swap', 'HairDk_Swap',
    'Body1VL_Swap', 'Body1Lt_Swap', 'Body1_Swap', 'Body1Dk_Swap', 'Body1VD_Swap', 'Body1Acc_Swap',
    'Body2VL_Swap', 'Body2Lt_Swap', 'Body2_Swap', 'Body2Dk_Swap', 'Body2VD_Swap', 'Body2Acc_Swap',
    'SpecialVL_Swap', 'SpecialLt_Swap', 'Special_Swap', 'SpecialDk_Swap', 'SpecialVD_Swap',
    'SpecialAcc_Swap',
    'ClothVL_Swap', 'ClothLt_Swap', 'Cloth_Swap', 'ClothDk_Swap',
    'WeaponVL_Swap', 'WeaponLt_Swap', 'Weapon_Swap', 'WeaponDk_Swap', 'WeaponAcc_Swap',
];

export const ROOT_NAME = 'ColorSchemeType';
export const BATCH_ROOT_NAME = 'ColorSchemeTypes';

export const DEFAULT_NAME = 'Mi esquema';
export const DEFAULT_COLORS = {
    HairLt_Swap: 'FFE8A3', Hair_Swap: 'F2C14E', HairDk_Swap: 'B8862B',
    Body1VL_Swap: 'F4F7FB', Body1Lt_Swap: 'C9D6EA', Body1_Swap: '8FA7CC', Body1Dk_Swap: '5B739B',
    Body1VD_Swap: '34435E', Body1Acc_Swap: 'E0B04A',
    Body2VL_Swap: 'FBE3D4', Body2Lt_Swap: 'F2C3A6', Body2_Swap: 'D99A78', Body2Dk_Swap: 'A8694C',
    Body2VD_Swap: '6B3F2C', Body2Acc_Swap: 'F0D08A',
    SpecialVL_Swap: 'E6FFFB', SpecialLt_Swap: '9FF5E6', Special_Swap: '38D9C0',
    SpecialDk_Swap: '1A9E8C', SpecialVD_Swap: '0E5C52', SpecialAcc_Swap: 'FFF3A0',
    ClothVL_Swap: 'F5D0D6', ClothLt_Swap: 'E48A9A', Cloth_Swap: 'C23B55', ClothDk_Swap: '7E1F33',
    WeaponVL_Swap: 'EEF1F4', WeaponLt_Swap: 'C4CCD6', Weapon_Swap: '8A96A6', WeaponDk_Swap: '4F5968',
    WeaponAcc_Swap: 'F5C542',
};

export function swapLabel(key) {
    for (const row of SWAP_ROWS) {
        const col = row.keys.indexOf(key);
        if (col >= 0) return `${row.label} ${SWAP_COLUMNS[col]}`;
    }
    return key;
}

// Six hex digits, optionally after "#" or "0x" (the prefixes the engine strips). Anything
// the engine would silently read as black (short forms, spaces, stray text) is refused
// here, so a typo never reaches the game as a black swap.
export function normalizeHex(text) {
    if (typeof text !== 'string') return null;
    let s = text.trim();
    if (s.startsWith('#')) s = s.slice(1);
    if (s.startsWith('0x') || s.startsWith('0X')) s = s.slice(2);
    return /^[0-9a-fA-F]{6}$/.test(s) ? s.toUpperCase() : null;
}

export function escapeAttr(text) {
    return String(text)
        .replace(/&/g, '&amp;')
        .replace(/</g, '&lt;')
        .replace(/>/g, '&gt;')
        .replace(/"/g, '&quot;');
}

export function schemeToXml(name, colors) {
    const lines = [`<${ROOT_NAME} ColorSchemeName="${escapeAttr(name)}">`];
    for (const key of SWAP_KEYS) lines.push(`  <${key}>#${colors[key] || '000000'}</${key}>`);
    lines.push(`</${ROOT_NAME}>`, '');
    return lines.join('\n');
}

function parserErrorText(doc) {
    const err = doc.getElementsByTagName('parsererror')[0];
    if (!err) return null;
    const text = err.textContent || '';
    const m = /error on line (\d+) at column (\d+): ([^\n]*)/.exec(text);
    if (m) return { line: Number(m[1]), message: `Línea ${m[1]}, columna ${m[2]}: ${m[3].trim()}` };
    return { line: null, message: text.trim().split('\n')[0] || 'XML mal formado' };
}

// Reads a scheme document the way the engine will, and reports every place where the
// engine would quietly produce something the user did not mean (a batch root, an empty
// root, a colour it would read as 0).
export function parseSchemeXml(text, parser = new DOMParser()) {
    const result = { ok: false, name: '', colors: {}, missing: [], errors: [], errorLine: null };
    if (!text || !text.trim()) {
        result.errors.push('El documento está vacío.');
        return result;
    }
    const doc = parser.parseFromString(text, 'application/xml');
    const perr = parserErrorText(doc);
    if (perr) {
        result.errors.push(perr.message);
        result.errorLine = perr.line;
        return result;
    }
    const root = doc.documentElement;
    if (root.nodeName === BATCH_ROOT_NAME) {
        result.errors.push(
            'Este documento es un lote (ColorSchemeTypes). Usa «Importar» para tomar su primer esquema.');
        return result;
    }
    if (root.children.length === 0 && root.attributes.length === 0) {
        result.errors.push(`El elemento <${root.nodeName}> no tiene colores.`);
        return result;
    }
    result.name = root.getAttribute('ColorSchemeName') || '';
    for (const key of SWAP_KEYS) {
        const found = [];
        for (const child of root.children) if (child.nodeName === key) found.push(child);
        if (found.length === 0) {
            result.missing.push(key);
            result.colors[key] = '000000';
            continue;
        }
        if (found.length > 1) {
            result.errors.push(`${key} aparece ${found.length} veces.`);
            continue;
        }
        const el = found[0];
        if (el.attributes.length > 0 || el.children.length > 0) {
            result.errors.push(`${key} solo puede llevar el color, sin atributos ni elementos.`);
            continue;
        }
        const hex = normalizeHex(el.textContent);
        if (!hex) {
            result.errors.push(`${key}: «${el.textContent.trim()}» no es un color hex de 6 cifras.`);
            continue;
        }
        result.colors[key] = hex;
    }
    result.ok = result.errors.length === 0;
    return result;
}

// Sets one swap's colour in the text, keeping the user's prefix style; inserts the element
// before the root's closing tag when it is missing. Returns null when the text has no
// usable root to edit.
export function setSwapInXml(text, key, hex) {
    const re = new RegExp(`(<${key}(?:\\s[^>]*)?>)([^<]*)(</${key}\\s*>)`);
    const m = re.exec(text);
    if (m) {
        const old = m[2].trim();
        const prefix = old.startsWith('#') ? '#' : /^0[xX]/.test(old) ? old.slice(0, 2) : old ? '' : '#';
        const lead = /^\s*/.exec(m[2])[0];
        const trail = /\s*$/.exec(m[2])[0];
        const value = `${lead}${prefix}${hex}${trail}`;
        return text.slice(0, m.index) + m[1] + value + m[3] + text.slice(m.index + m[0].length);
    }
    const selfClosing = new RegExp(`<${key}(?:\\s[^>]*)?/>`).exec(text);
    if (selfClosing) {
        return (text.slice(0, selfClosing.index) + `<${key}>#${hex}</${key}>` +
                text.slice(selfClosing.index + selfClosing[0].length));
    }
    const root = rootTag(text);
    if (!root) return null;
    const close = text.lastIndexOf(`</${root.name}`);
    if (close < 0) return null;
    const lineStart = text.lastIndexOf('\n', close) + 1;
    const before = text.slice(lineStart, close);
    const element = `<${key}>#${hex}</${key}>`;
    if (!/^[ \t]*$/.test(before)) return text.slice(0, close) + element + text.slice(close);
    // Indent like the previous child line when there is one, else one step past the root.
    const prevStart = lineStart > 0 ? text.lastIndexOf('\n', lineStart - 2) + 1 : lineStart;
    const prevIndent = /^[ \t]*/.exec(text.slice(prevStart, lineStart))[0];
    const indent = prevStart < lineStart && prevIndent.length > before.length ? prevIndent : `${before}  `;
    return text.slice(0, lineStart) + `${indent}${element}\n` + text.slice(lineStart);
}

function rootTag(text) {
    const re = /<([A-Za-z_][\w.-]*)((?:\s+[^\s=>/]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>/g;
    // Skip the declaration, comments, doctype and processing instructions.
    let pos = 0;
    for (;;) {
        const lt = text.indexOf('<', pos);
        if (lt < 0) return null;
        if (text.startsWith('<?', lt)) pos = text.indexOf('?>', lt) + 2;
        else if (text.startsWith('<!--', lt)) pos = text.indexOf('-->', lt) + 3;
        else if (text.startsWith('<!', lt)) pos = text.indexOf('>', lt) + 1;
        else {
            re.lastIndex = lt;
            const m = re.exec(text);
            if (!m || m.index !== lt) return null;
            return { name: m[1], start: lt, end: lt + m[0].length, attrs: m[2], selfClosing: !!m[3] };
        }
        if (pos <= 0) return null;
    }
}

export function setNameInXml(text, name) {
    const root = rootTag(text);
    if (!root) return null;
    const tag = text.slice(root.start, root.end);
    const escaped = escapeAttr(name);
    let newTag;
    const attr = /(\sColorSchemeName\s*=\s*)("[^"]*"|'[^']*')/.exec(tag);
    if (attr) {
        newTag = tag.slice(0, attr.index) + attr[1] + `"${escaped}"` + tag.slice(attr.index + attr[0].length);
    } else {
        const at = 1 + root.name.length;
        newTag = tag.slice(0, at) + ` ColorSchemeName="${escaped}"` + tag.slice(at);
    }
    return text.slice(0, root.start) + newTag + text.slice(root.end);
}

// A batch file (ColorSchemeTypes) becomes its first scheme, cut out of the original text so
// that its formatting survives, and shifted left by the indentation it had in the batch.
export function firstSchemeOfBatch(text) {
    const m = /<ColorSchemeType(?=[\s/>])(?:[^>]*\/>|[\s\S]*?<\/ColorSchemeType\s*>)/.exec(text);
    if (!m) return null;
    const lineStart = text.lastIndexOf('\n', m.index) + 1;
    const indent = text.slice(lineStart, m.index);
    let piece = m[0];
    if (/^[ \t]+$/.test(indent)) {
        piece = piece.split('\n').map((line) => (line.startsWith(indent) ? line.slice(indent.length) : line)).join('\n');
    }
    return piece + '\n';
}

export function rootNameOf(text) {
    const root = rootTag(text);
    return root ? root.name : null;
}

const FORBIDDEN = /[\\/:*?"<>|]+/g;

export function exportFileName(name) {
    const clean = String(name || '').replace(FORBIDDEN, '_').trim().replace(/[. ]+$/, '');
    return `${clean || 'esquema'}.xml`;
}
