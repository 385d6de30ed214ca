// Sprite types are SVG documents from the library folder, which the content sync fills
// from a repository: they are outside input. They are parsed inertly, stripped to plain
// drawing markup (no scripts, handlers, external references or foreign content), and only
// then placed in the page.

const SVG_NS = 'http://www.w3.org/2000/svg';

const ALLOWED = new Set([
    'svg', 'g', 'path', 'rect', 'circle', 'ellipse', 'line', 'polyline', 'polygon', 'defs',
    'lineargradient', 'radialgradient', 'stop', 'title', 'desc', 'use', 'clippath', 'mask',
    'text', 'tspan', 'symbol',
]);

function safeReference(value) {
    return /^\s*#[\w.:-]+\s*$/.test(value);
}

function cleanAttributes(el) {
    for (const attr of Array.from(el.attributes)) {
        const name = attr.name.toLowerCase();
        const value = attr.value;
        if (name.startsWith('on')) el.removeAttribute(attr.name);
        else if ((name === 'href' || name === 'xlink:href') && !safeReference(value)) el.removeAttribute(attr.name);
        else if (/url\s*\(\s*['"]?\s*(?!#)/i.test(value) || /javascript:/i.test(value)) el.removeAttribute(attr.name);
    }
}

function cleanTree(el) {
    for (const child of Array.from(el.children)) {
        if (child.namespaceURI !== SVG_NS || !ALLOWED.has(child.localName.toLowerCase())) child.remove();
        else cleanTree(child);
    }
    cleanAttributes(el);
}

// Returns the sanitised <svg> element (owned by an inert document) or throws with a
// message the page can show.
export function parseSpriteSvg(text, parser = new DOMParser()) {
    const doc = parser.parseFromString(String(text || ''), 'image/svg+xml');
    if (doc.getElementsByTagName('parsererror').length) throw new Error('El sprite type no es un SVG válido.');
    const root = doc.documentElement;
    if (root.namespaceURI !== SVG_NS || root.localName !== 'svg') {
        throw new Error('El sprite type debe ser un documento <svg>.');
    }
    cleanTree(root);
    return root;
}

export function swapTargets(svgRoot) {
    const map = new Map();
    for (const el of svgRoot.querySelectorAll('[data-swap]')) {
        const key = el.getAttribute('data-swap');
        if (!map.has(key)) map.set(key, []);
        map.get(key).push(el);
    }
    return map;
}

export function applyColors(targets, colors) {
    for (const [key, els] of targets) {
        const hex = colors[key];
        if (!hex) continue;
        for (const el of els) {
            el.setAttribute('fill', `#${hex}`);
            if (el.style && el.style.fill) el.style.fill = `#${hex}`;
        }
    }
}

export function characterGroups(svgRoot) {
    const groups = [];
    for (const el of svgRoot.querySelectorAll('[data-character-id]')) {
        if (el.parentElement && el.parentElement.closest('[data-character-id]')) continue;
        const id = el.getAttribute('data-character-id').trim();
        if (!id) continue;
        const title = el.getAttribute('data-name') || el.getAttribute('id') || '';
        groups.push({ id, title, element: el });
    }
    return groups;
}

// One standalone SVG per shape: the sprite's viewport and shared definitions, plus the
// group itself with the current colours already applied.
export function shapeRecord(svgRoot, group) {
    const doc = document.implementation.createDocument(SVG_NS, 'svg', null);
    const root = doc.documentElement;
    for (const a of ['viewBox', 'width', 'height']) if (svgRoot.hasAttribute(a)) root.setAttribute(a, svgRoot.getAttribute(a));
    for (const c of svgRoot.children) if (c.localName === 'defs') root.append(doc.importNode(c, true));
    root.append(doc.importNode(group.element, true));
    const characterId = /^\d+$/.test(group.id) ? Number(group.id) : group.id;
    return { characterId, svg: new XMLSerializer().serializeToString(doc) };
}

export function svgSize(svgRoot) {
    const vb = (svgRoot.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(Number);
    if (vb.length === 4 && vb[2] > 0 && vb[3] > 0) return { width: vb[2], height: vb[3] };
    const w = parseFloat(svgRoot.getAttribute('width'));
    const h = parseFloat(svgRoot.getAttribute('height'));
    return { width: w > 0 ? w : 300, height: h > 0 ? h : 300 };
}

// Renders the recoloured sprite to a PNG data URL through a canvas. The SVG goes in as a
// data URL image, which can neither run script nor fetch anything.
export function renderPng(svgRoot, maxSide = 512) {
    const { width, height } = svgSize(svgRoot);
    const scale = maxSide / Math.max(width, height);
    const w = Math.max(1, Math.round(width * scale));
    const h = Math.max(1, Math.round(height * scale));
    const clone = svgRoot.cloneNode(true);
    clone.setAttribute('width', String(w));
    clone.setAttribute('height', String(h));
    if (!clone.getAttribute('xmlns')) clone.setAttribute('xmlns', SVG_NS);
    const text = new XMLSerializer().serializeToString(clone);
    const url = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(text)}`;
    return new Promise((resolve, reject) => {
        const img = new Image();
        img.onload = () => {
            const canvas = document.createElement('canvas');
            canvas.width = w;
            canvas.height = h;
            canvas.getContext('2d').drawImage(img, 0, 0, w, h);
            resolve(canvas.toDataURL('image/png'));
        };
        img.onerror = () => reject(new Error('No pude dibujar el sprite para el pre-render.'));
        img.src = url;
    });
}
