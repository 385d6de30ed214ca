// The pieces of CodeMirror the page uses, bundled once into codemirror.bundle.js and
// reached by app.js as window.RZCodeMirror.
export { EditorState, StateEffect, StateField, Transaction } from '@codemirror/state';
export {
    EditorView, Decoration, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
    drawSelection,
} from '@codemirror/view';
export { history, historyKeymap, defaultKeymap, isolateHistory } from '@codemirror/commands';
export { syntaxHighlighting, defaultHighlightStyle, bracketMatching, indentOnInput } from '@codemirror/language';
export { xml } from '@codemirror/lang-xml';
