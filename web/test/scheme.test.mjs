// Text edits of the scheme document that keep the user's own layout.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as S from '../src/scheme.js';

test('the swap layout holds each of the 30 keys exactly once', () => {
    const laidOut = S.SWAP_ROWS.flatMap((r) => r.keys).filter(Boolean);
    assert.equal(laidOut.length, 30);
    assert.deepEqual([...laidOut].sort(), [...S.SWAP_KEYS].sort());
    assert.deepEqual(Object.keys(S.DEFAULT_COLORS).sort(), [...S.SWAP_KEYS].sort());
});

test('hex colours: six digits after an optional # or 0x, nothing the engine would read as black', () => {
    const table = [
        ['#00ff00', '00FF00'], ['0x0000FF', '0000FF'], ['0XaBcDeF', 'ABCDEF'], ['  FF8800 ', 'FF8800'],
        ['FFF', null], ['GG0000', null], ['#', null], ['', null], ['FF 00 00', null], ['#0xFF', null],
        ['FF00000', null], ['##FF0000', null], [null, null],
    ];
    for (const [input, want] of table) assert.equal(S.normalizeHex(input), want, String(input));
});

test('a swap edit keeps prefix style, spacing and everything around it', () => {
    const text = '<!-- mine -->\n<ColorSchemeType ColorSchemeName="A">\n\t<Hair_Swap> 0xAABBCC </Hair_Swap>\n\t<Cloth_Swap>112233</Cloth_Swap>\n</ColorSchemeType>\n';
    const a = S.setSwapInXml(text, 'Hair_Swap', '010203');
    assert.equal(a, text.replace(' 0xAABBCC ', ' 0x010203 '));
    const b = S.setSwapInXml(text, 'Cloth_Swap', 'FFEEDD');
    assert.equal(b, text.replace('112233', 'FFEEDD'));
    // Hair_Swap must not match HairLt_Swap and the reverse.
    const c = S.setSwapInXml('<R>\n  <HairLt_Swap>#000000</HairLt_Swap>\n  <Hair_Swap>#111111</Hair_Swap>\n</R>', 'Hair_Swap', 'ABCDEF');
    assert.match(c, /<HairLt_Swap>#000000<\/HairLt_Swap>/);
    assert.match(c, /<Hair_Swap>#ABCDEF<\/Hair_Swap>/);
});

test('a missing or self-closed swap is written in place with the indentation of its siblings', () => {
    const text = '<ColorSchemeType>\n    <Hair_Swap>#111111</Hair_Swap>\n</ColorSchemeType>\n';
    assert.equal(S.setSwapInXml(text, 'Cloth_Swap', 'ABCDEF'),
                 '<ColorSchemeType>\n    <Hair_Swap>#111111</Hair_Swap>\n    <Cloth_Swap>#ABCDEF</Cloth_Swap>\n</ColorSchemeType>\n');
    assert.equal(S.setSwapInXml('<R><Cloth_Swap/></R>', 'Cloth_Swap', '000001'), '<R><Cloth_Swap>#000001</Cloth_Swap></R>');
    assert.equal(S.setSwapInXml('just text', 'Cloth_Swap', '000001'), null);
});

test('the scheme name is set, replaced or added on the root tag only', () => {
    const table = [
        ['<?xml version="1.0"?>\n<ColorSchemeType ColorSchemeName="Old">\n</ColorSchemeType>', 'New',
         '<?xml version="1.0"?>\n<ColorSchemeType ColorSchemeName="New">\n</ColorSchemeType>'],
        ["<ColorSchemeType ColorSchemeName='Old' x=\"1\">", 'A & "B"', '<ColorSchemeType ColorSchemeName="A &amp; &quot;B&quot;" x="1">'],
        ['<!-- <Other ColorSchemeName="no"> -->\n<ColorSchemeType>\n</ColorSchemeType>', 'Z',
         '<!-- <Other ColorSchemeName="no"> -->\n<ColorSchemeType ColorSchemeName="Z">\n</ColorSchemeType>'],
    ];
    for (const [input, name, want] of table) assert.equal(S.setNameInXml(input, name), want);
});

test('a batch file gives its first scheme, unindented, byte for byte otherwise', () => {
    const batch = '<ColorSchemeTypes>\n  <ColorSchemeType ColorSchemeName="One">\n    <Hair_Swap>#010101</Hair_Swap>\n  </ColorSchemeType>\n' +
        '  <ColorSchemeType ColorSchemeName="Two">\n  </ColorSchemeType>\n</ColorSchemeTypes>\n';
    assert.equal(S.rootNameOf(batch), 'ColorSchemeTypes');
    assert.equal(S.firstSchemeOfBatch(batch),
                 '<ColorSchemeType ColorSchemeName="One">\n  <Hair_Swap>#010101</Hair_Swap>\n</ColorSchemeType>\n');
    assert.equal(S.firstSchemeOfBatch('<ColorSchemeTypes></ColorSchemeTypes>'), null);
});

test('export names follow the scheme name without characters a file name cannot hold', () => {
    assert.equal(S.exportFileName('Aurora Dorada'), 'Aurora Dorada.xml');
    assert.equal(S.exportFileName('a/b:c?'), 'a_b_c_.xml');
    assert.equal(S.exportFileName('  ..  '), 'esquema.xml');
});

test('the canonical document lists every swap in game order under the named root', () => {
    const text = S.schemeToXml('X & Y', S.DEFAULT_COLORS);
    assert.ok(text.startsWith('<ColorSchemeType ColorSchemeName="X &amp; Y">\n  <HairLt_Swap>#FFE8A3</HairLt_Swap>\n'));
    const order = [...text.matchAll(/<(\w+_Swap)>/g)].map((m) => m[1]);
    assert.deepEqual(order, S.SWAP_KEYS);
});
