// node's own fetch cannot read a file path: without it the wasm is read
// from the disk beside volley.js.
var fetch = undefined;
