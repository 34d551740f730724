// The web viewer page's template text. It stays ASCII (the multiplication sign is written as a
// script escape) and holds the title token twice and the model token once; the page writer checks
// both counts every time it fills it.
#include "plot/web_viewer_page.hpp"

namespace kelvo::plot {

namespace {

// A raw string: backslashes reach the page as typed, and the text ends at the first closing
// parenthesis followed by the delimiter and a quote, so the page must not contain that sequence.
// The script reads little-endian 32-bit base64 arrays, the layout float32_base64 and uint32_base64
// write, so both sides must change together. A body whose normals and positions differ in length
// gets no faces, only edges. Up to 65535 vertices use 16-bit indices; above that, 32-bit ones
// where WebGL offers them, otherwise triangles are unrolled into plain vertices. The content
// policy admits inline script and style but blocks outside sources.
constexpr const char* template_text = R"KELVOPAGE(<!doctype html>
<!-- A model drawn by Kelvo. Everything this page shows is inside it: the model is the JSON in the
     kelvo-model element and the script below draws it with WebGL. It loads nothing from anywhere. -->
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:">
<meta name="generator" content="Kelvo">
<title>{{KELVO_TITLE}} - Kelvo</title>
<style>
:root { --ink: #1d2733; --muted: #5b6878; --panel: rgba(255, 255, 255, 0.86); --line: #c9d1db; --accent: #2f6fde; --pressed: #e3ecfb; }
html, body { margin: 0; height: 100%; overflow: hidden; }
body { color: var(--ink); font: 14px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, Ubuntu, sans-serif; background: linear-gradient(to bottom, #f5f7fa, #d9e0e8); }
#view { position: fixed; inset: 0; width: 100%; height: 100%; display: block; cursor: grab; touch-action: none; }
#view.dragging { cursor: grabbing; }
.panel { background: var(--panel); border: 1px solid var(--line); border-radius: 8px; }
#bar { position: fixed; top: 12px; left: 12px; right: 12px; display: flex; justify-content: space-between; align-items: flex-start; gap: 12px; pointer-events: none; }
#heading { padding: 6px 12px; max-width: 60%; pointer-events: auto; }
#title { margin: 0; font-size: 16px; font-weight: 600; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
#size { font-size: 12px; color: var(--muted); }
#tools { display: flex; gap: 6px; pointer-events: auto; }
#tools button { min-height: 32px; padding: 0 12px; font: inherit; color: var(--ink); background: var(--panel); border: 1px solid var(--line); border-radius: 8px; cursor: pointer; }
#tools button[aria-pressed="true"] { background: var(--pressed); border-color: var(--accent); }
#tools button:focus-visible { outline: 2px solid var(--accent); }
#bodies { position: fixed; top: 64px; right: 12px; max-height: calc(100% - 120px); overflow: auto; padding: 6px 10px; }
#bodies label { display: flex; align-items: center; gap: 6px; padding: 2px 0; cursor: pointer; }
.swatch { width: 12px; height: 12px; border-radius: 3px; border: 1px solid var(--line); flex: none; }
#hint { position: fixed; left: 12px; bottom: 12px; padding: 4px 10px; color: var(--muted); font-size: 12px; }
#brand { position: fixed; right: 12px; bottom: 12px; padding: 4px 10px; color: var(--muted); font-size: 12px; }
#brand b { color: var(--ink); }
#fail { position: fixed; inset: 0; display: flex; align-items: center; justify-content: center; padding: 24px; color: var(--muted); text-align: center; }
[hidden] { display: none !important; }
@media (max-width: 560px) { #hint { display: none; } #heading { max-width: 45%; } }
</style>
</head>
<body>
<canvas id="view" aria-label="3D view of the model"></canvas>
<div id="bar">
<div id="heading" class="panel"><h1 id="title">{{KELVO_TITLE}}</h1><div id="size"></div></div>
<div id="tools">
<button id="fit" type="button" title="Fit the model in view (F)">Fit</button>
<button id="edges" type="button" aria-pressed="true" title="Show or hide the edges (E)">Edges</button>
<button id="list" type="button" aria-pressed="false" hidden>Bodies</button>
</div>
</div>
<div id="bodies" class="panel" hidden></div>
<div id="hint" class="panel">Drag to turn. Right-drag or Shift-drag to move. Scroll or pinch to zoom.</div>
<div id="brand" class="panel">Made with <b>Kelvo</b></div>
<div id="fail" hidden></div>
<script type="application/json" id="kelvo-model">{{KELVO_MODEL}}</script>
<script>
(function () {
  "use strict";
  var canvas = document.getElementById("view");
  var failPanel = document.getElementById("fail");
  function fail(text) {
    failPanel.textContent = text;
    failPanel.hidden = false;
    canvas.hidden = true;
  }

  var model = {};
  try { model = JSON.parse(document.getElementById("kelvo-model").textContent) || {}; } catch (e) { model = {}; }
  var units = typeof model.units === "string" ? model.units : "mm";
  if (typeof model.title === "string" && model.title !== "") document.title = model.title + " - Kelvo";

  var gl = canvas.getContext("webgl", { antialias: true, alpha: true, premultipliedAlpha: false }) ||
           canvas.getContext("experimental-webgl", { antialias: true, alpha: true, premultipliedAlpha: false });
  if (!gl) {
    fail("This page shows the model with WebGL, and this browser has it switched off or does not offer it. Try another browser.");
    return;
  }
  var wideIndices = !!gl.getExtension("OES_element_index_uint");

  var faceVertex = "attribute vec3 aPos; attribute vec3 aNormal; uniform mat4 uViewProj;" +
    "varying vec3 vNormal; varying vec3 vPos;" +
    "void main() { vNormal = aNormal; vPos = aPos; gl_Position = uViewProj * vec4(aPos, 1.0); }";
  var faceFragment = "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n" +
    "uniform vec3 uColor; uniform vec3 uEye; uniform vec3 uKey; varying vec3 vNormal; varying vec3 vPos;" +
    "void main() {" +
    "  vec3 n = normalize(vNormal); if (!gl_FrontFacing) n = -n;" +
    "  vec3 v = normalize(uEye - vPos); vec3 l = normalize(v + uKey);" +
    "  float diffuse = max(dot(n, l), 0.0); float sky = 0.5 + 0.5 * n.z;" +
    "  float shine = pow(max(dot(reflect(-l, n), v), 0.0), 32.0);" +
    "  gl_FragColor = vec4(uColor * (0.28 + 0.12 * sky + 0.62 * diffuse) + vec3(0.10 * shine), 1.0);" +
    "}";
  var lineVertex = "attribute vec3 aPos; uniform mat4 uViewProj; void main() { gl_Position = uViewProj * vec4(aPos, 1.0); }";
  var lineFragment = "precision mediump float; uniform vec3 uColor; void main() { gl_FragColor = vec4(uColor, 1.0); }";

  function shader(kind, source) {
    var made = gl.createShader(kind);
    gl.shaderSource(made, source);
    gl.compileShader(made);
    if (!gl.getShaderParameter(made, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(made) || "a shader did not compile");
    return made;
  }
  function program(vertex, fragment) {
    var made = gl.createProgram();
    gl.attachShader(made, shader(gl.VERTEX_SHADER, vertex));
    gl.attachShader(made, shader(gl.FRAGMENT_SHADER, fragment));
    gl.linkProgram(made);
    if (!gl.getProgramParameter(made, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(made) || "a program did not link");
    return made;
  }
  var faceProgram, lineProgram;
  try {
    faceProgram = program(faceVertex, faceFragment);
    lineProgram = program(lineVertex, lineFragment);
  } catch (e) {
    fail("This browser's WebGL could not draw the model (" + (e && e.message ? e.message : String(e)) + ").");
    return;
  }
  var face = {
    pos: gl.getAttribLocation(faceProgram, "aPos"), normal: gl.getAttribLocation(faceProgram, "aNormal"),
    viewProj: gl.getUniformLocation(faceProgram, "uViewProj"), color: gl.getUniformLocation(faceProgram, "uColor"),
    eye: gl.getUniformLocation(faceProgram, "uEye"), key: gl.getUniformLocation(faceProgram, "uKey")
  };
  var line = {
    pos: gl.getAttribLocation(lineProgram, "aPos"), viewProj: gl.getUniformLocation(lineProgram, "uViewProj"),
    color: gl.getUniformLocation(lineProgram, "uColor")
  };

  function bytesOf(text) {
    if (typeof text !== "string" || text === "") return new Uint8Array(0);
    var raw;
    try { raw = atob(text); } catch (e) { return new Uint8Array(0); }
    var out = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    return out;
  }
  function floatsOf(text) {
    var bytes = bytesOf(text), count = bytes.length >> 2, out = new Float32Array(count), view = new DataView(bytes.buffer);
    for (var i = 0; i < count; i++) out[i] = view.getFloat32(4 * i, true);
    return out;
  }
  function uintsOf(text) {
    var bytes = bytesOf(text), count = bytes.length >> 2, out = new Uint32Array(count), view = new DataView(bytes.buffer);
    for (var i = 0; i < count; i++) out[i] = view.getUint32(4 * i, true);
    return out;
  }
  function emptyBox() { return { min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity] }; }
  function growBox(box, points) {
    for (var i = 0; i + 2 < points.length; i += 3) {
      for (var k = 0; k < 3; k++) {
        var value = points[i + k];
        if (!isFinite(value)) continue;
        if (value < box.min[k]) box.min[k] = value;
        if (value > box.max[k]) box.max[k] = value;
      }
    }
  }
  function joinBox(into, box) {
    for (var k = 0; k < 3; k++) {
      into.min[k] = Math.min(into.min[k], box.min[k]);
      into.max[k] = Math.max(into.max[k], box.max[k]);
    }
  }
  function boxIsEmpty(box) { return !(box.min[0] <= box.max[0] && box.min[1] <= box.max[1] && box.min[2] <= box.max[2]); }

  function buffer(target, data) {
    var made = gl.createBuffer();
    gl.bindBuffer(target, made);
    gl.bufferData(target, data, gl.STATIC_DRAW);
    return made;
  }

  var defaultColor = [0.66, 0.71, 0.78];
  var bodies = [];
  var entries = Array.isArray(model.bodies) ? model.bodies : [];
  for (var b = 0; b < entries.length; b++) {
    var entry = entries[b] || {};
    var positions = floatsOf(entry.positions), normals = floatsOf(entry.normals);
    var indices = uintsOf(entry.indices), edges = floatsOf(entry.edges);
    var body = {
      name: typeof entry.name === "string" && entry.name !== "" ? entry.name : (typeof entry.id === "string" && entry.id !== "" ? entry.id : "Body"),
      color: Array.isArray(entry.color) && entry.color.length === 3 ? entry.color.map(Number) : defaultColor,
      visible: entry.visible !== false, box: emptyBox(), faces: null, lines: null
    };
    growBox(body.box, positions);
    growBox(body.box, edges);
    if (indices.length > 0 && normals.length === positions.length) {
      var vertices = positions.length / 3;
      if (vertices <= 65535) {
        body.faces = { pos: buffer(gl.ARRAY_BUFFER, positions), normal: buffer(gl.ARRAY_BUFFER, normals),
                       index: buffer(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array(indices)), count: indices.length, type: gl.UNSIGNED_SHORT };
      } else if (wideIndices) {
        body.faces = { pos: buffer(gl.ARRAY_BUFFER, positions), normal: buffer(gl.ARRAY_BUFFER, normals),
                       index: buffer(gl.ELEMENT_ARRAY_BUFFER, indices), count: indices.length, type: gl.UNSIGNED_INT };
      } else {
        var flatPos = new Float32Array(indices.length * 3), flatNormal = new Float32Array(indices.length * 3);
        for (var c = 0; c < indices.length; c++) {
          var at = indices[c] * 3;
          for (var k = 0; k < 3; k++) { flatPos[c * 3 + k] = positions[at + k]; flatNormal[c * 3 + k] = normals[at + k]; }
        }
        body.faces = { pos: buffer(gl.ARRAY_BUFFER, flatPos), normal: buffer(gl.ARRAY_BUFFER, flatNormal), index: null, count: indices.length };
      }
    }
    if (edges.length >= 6) body.lines = { pos: buffer(gl.ARRAY_BUFFER, edges), count: Math.floor(edges.length / 3) };
    bodies.push(body);
  }

  var modelBox = emptyBox();
  bodies.forEach(function (one) { joinBox(modelBox, one.box); });
  function extentText(value) {
    var rounded = Math.round(value * 10) / 10;
    return rounded === 0 ? "0" : String(rounded);
  }
  document.getElementById("size").textContent = boxIsEmpty(modelBox) ? "Nothing to draw" :
    [0, 1, 2].map(function (k) { return extentText(modelBox.max[k] - modelBox.min[k]); }).join(" \u00d7 ") + " " + units;

  // The camera turns about +Z, the model's up.
  var camera = { target: [0, 0, 0], distance: 100, azimuth: -Math.PI / 4, elevation: Math.atan(1 / Math.sqrt(2)), radius: 50 };
  var showEdges = true;
  var tan15 = Math.tan(Math.PI / 12);
  var fittedWithoutSize = false;

  function sub(a, b) { return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]; }
  function cross(a, b) { return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]; }
  function dot(a, b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
  function normalise(a) { var length = Math.sqrt(dot(a, a)) || 1; return [a[0] / length, a[1] / length, a[2] / length]; }
  function eyeOf() {
    var ce = Math.cos(camera.elevation);
    return [camera.target[0] + camera.distance * ce * Math.cos(camera.azimuth),
            camera.target[1] + camera.distance * ce * Math.sin(camera.azimuth),
            camera.target[2] + camera.distance * Math.sin(camera.elevation)];
  }
  function frame() {
    var eye = eyeOf();
    var forward = normalise(sub(camera.target, eye));
    var right = normalise(cross(forward, [0, 0, 1]));
    var up = cross(right, forward);
    return { eye: eye, forward: forward, right: right, up: up };
  }

  function fit() {
    var box = emptyBox();
    bodies.forEach(function (one) { if (one.visible) joinBox(box, one.box); });
    if (boxIsEmpty(box)) box = modelBox;
    if (boxIsEmpty(box)) box = { min: [-50, -50, -50], max: [50, 50, 50] };
    var diagonal = sub(box.max, box.min);
    camera.radius = Math.max(Math.sqrt(dot(diagonal, diagonal)) / 2, 0.001);
    camera.target = [(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, (box.min[2] + box.max[2]) / 2];
    var width = canvas.clientWidth, height = canvas.clientHeight;
    fittedWithoutSize = !(width > 0 && height > 0);
    var aspect = fittedWithoutSize ? 1 : width / height;
    var half = Math.min(Math.PI / 12, Math.atan(tan15 * Math.min(aspect, 1)));
    camera.distance = 1.05 * camera.radius / Math.sin(half);
    redraw();
  }

  function viewProjection(view, aspect) {
    var near = Math.max(camera.distance - 2 * camera.radius, 0.01 * camera.distance);
    var far = camera.distance + 2 * camera.radius;
    var f = 1 / Math.tan(Math.PI / 12);
    var r = view.right, u = view.up, z = [-view.forward[0], -view.forward[1], -view.forward[2]], e = view.eye;
    // The view matrix's rows, then the perspective applied to them; column-major for GL.
    var rows = [[r[0], r[1], r[2], -dot(r, e)], [u[0], u[1], u[2], -dot(u, e)], [z[0], z[1], z[2], -dot(z, e)]];
    var p0 = f / aspect, p1 = f, p2 = (far + near) / (near - far), p3 = 2 * far * near / (near - far);
    var m = [rows[0].map(function (x) { return p0 * x; }), rows[1].map(function (x) { return p1 * x; }),
             [p2 * rows[2][0], p2 * rows[2][1], p2 * rows[2][2], p2 * rows[2][3] + p3], rows[2].map(function (x) { return -x; })];
    var out = new Float32Array(16);
    for (var col = 0; col < 4; col++) for (var row = 0; row < 4; row++) out[col * 4 + row] = m[row][col];
    return out;
  }

  var pending = false;
  function redraw() {
    if (pending) return;
    pending = true;
    window.requestAnimationFrame(draw);
  }
  function draw() {
    pending = false;
    var ratio = window.devicePixelRatio || 1;
    var width = Math.max(1, Math.round(canvas.clientWidth * ratio)), height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) { canvas.width = width; canvas.height = height; }
    gl.viewport(0, 0, width, height);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.enable(gl.DEPTH_TEST);
    var view = frame();
    var matrix = viewProjection(view, width / height);
    var key = [0.35 * view.up[0] - 0.2 * view.right[0], 0.35 * view.up[1] - 0.2 * view.right[1], 0.35 * view.up[2] - 0.2 * view.right[2]];
    gl.useProgram(faceProgram);
    gl.uniformMatrix4fv(face.viewProj, false, matrix);
    gl.uniform3fv(face.eye, view.eye);
    gl.uniform3fv(face.key, key);
    gl.enable(gl.POLYGON_OFFSET_FILL);
    gl.polygonOffset(1, 1);
    gl.enableVertexAttribArray(face.pos);
    gl.enableVertexAttribArray(face.normal);
    bodies.forEach(function (one) {
      if (!one.visible || !one.faces) return;
      gl.uniform3fv(face.color, one.color);
      gl.bindBuffer(gl.ARRAY_BUFFER, one.faces.pos);
      gl.vertexAttribPointer(face.pos, 3, gl.FLOAT, false, 0, 0);
      gl.bindBuffer(gl.ARRAY_BUFFER, one.faces.normal);
      gl.vertexAttribPointer(face.normal, 3, gl.FLOAT, false, 0, 0);
      if (one.faces.index) {
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, one.faces.index);
        gl.drawElements(gl.TRIANGLES, one.faces.count, one.faces.type, 0);
      } else {
        gl.drawArrays(gl.TRIANGLES, 0, one.faces.count);
      }
    });
    gl.disableVertexAttribArray(face.normal);
    gl.disable(gl.POLYGON_OFFSET_FILL);
    if (!showEdges) return;
    gl.useProgram(lineProgram);
    gl.uniformMatrix4fv(line.viewProj, false, matrix);
    gl.uniform3fv(line.color, [0.12, 0.15, 0.2]);
    gl.enableVertexAttribArray(line.pos);
    bodies.forEach(function (one) {
      if (!one.visible || !one.lines) return;
      gl.bindBuffer(gl.ARRAY_BUFFER, one.lines.pos);
      gl.vertexAttribPointer(line.pos, 3, gl.FLOAT, false, 0, 0);
      gl.drawArrays(gl.LINES, 0, one.lines.count);
    });
  }

  function zoom(factor) {
    camera.distance = Math.min(200 * camera.radius, Math.max(0.02 * camera.radius, camera.distance * factor));
    redraw();
  }
  function pan(dx, dy) {
    var view = frame();
    var scale = 2 * camera.distance * tan15 / Math.max(1, canvas.clientHeight);
    for (var k = 0; k < 3; k++) camera.target[k] += (-dx * view.right[k] + dy * view.up[k]) * scale;
    redraw();
  }
  function turn(dx, dy) {
    var limit = 89.9 * Math.PI / 180;
    camera.azimuth -= 0.008 * dx;
    camera.elevation = Math.max(-limit, Math.min(limit, camera.elevation + 0.008 * dy));
    redraw();
  }

  var pointers = {};
  function pointerList() { return Object.keys(pointers).map(function (id) { return pointers[id]; }); }
  function centre(list) {
    var x = 0, y = 0;
    list.forEach(function (p) { x += p.x; y += p.y; });
    return { x: x / list.length, y: y / list.length };
  }
  function spread(list) { return Math.hypot(list[0].x - list[1].x, list[0].y - list[1].y); }
  canvas.addEventListener("pointerdown", function (event) {
    pointers[event.pointerId] = { x: event.clientX, y: event.clientY, button: event.button };
    try { canvas.setPointerCapture(event.pointerId); } catch (e) { /* a pointer already gone */ }
    canvas.classList.add("dragging");
  });
  canvas.addEventListener("pointermove", function (event) {
    var known = pointers[event.pointerId];
    if (!known) return;
    var before = pointerList();
    var beforeCentre = centre(before), beforeSpread = before.length > 1 ? spread(before) : 0;
    var dx = event.clientX - known.x, dy = event.clientY - known.y;
    known.x = event.clientX;
    known.y = event.clientY;
    var after = pointerList();
    if (after.length > 1) {
      var afterCentre = centre(after), afterSpread = spread(after);
      pan(afterCentre.x - beforeCentre.x, afterCentre.y - beforeCentre.y);
      if (afterSpread > 0 && beforeSpread > 0) zoom(beforeSpread / afterSpread);
    } else if (known.button === 1 || known.button === 2 || event.shiftKey) {
      pan(dx, dy);
    } else {
      turn(dx, dy);
    }
  });
  function release(event) {
    delete pointers[event.pointerId];
    if (pointerList().length === 0) canvas.classList.remove("dragging");
  }
  canvas.addEventListener("pointerup", release);
  canvas.addEventListener("pointercancel", release);
  canvas.addEventListener("wheel", function (event) {
    event.preventDefault();
    var delta = event.deltaMode === 1 ? event.deltaY * 16 : event.deltaY;
    zoom(Math.exp(0.0015 * delta));
  }, { passive: false });
  canvas.addEventListener("dblclick", fit);
  canvas.addEventListener("contextmenu", function (event) { event.preventDefault(); });

  var edgesButton = document.getElementById("edges");
  function toggleEdges() {
    showEdges = !showEdges;
    edgesButton.setAttribute("aria-pressed", showEdges ? "true" : "false");
    redraw();
  }
  document.getElementById("fit").addEventListener("click", fit);
  edgesButton.addEventListener("click", toggleEdges);
  window.addEventListener("keydown", function (event) {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.key === "f" || event.key === "F") fit();
    else if (event.key === "e" || event.key === "E") toggleEdges();
  });

  var listButton = document.getElementById("list");
  var listPanel = document.getElementById("bodies");
  if (bodies.length > 1 || bodies.some(function (one) { return !one.visible; })) {
    listButton.hidden = false;
    listButton.addEventListener("click", function () {
      listPanel.hidden = !listPanel.hidden;
      listButton.setAttribute("aria-pressed", listPanel.hidden ? "false" : "true");
    });
    bodies.forEach(function (one) {
      var row = document.createElement("label");
      var box = document.createElement("input");
      box.type = "checkbox";
      box.checked = one.visible;
      box.addEventListener("change", function () { one.visible = box.checked; redraw(); });
      var swatch = document.createElement("span");
      swatch.className = "swatch";
      swatch.style.backgroundColor = "rgb(" + one.color.map(function (x) { return Math.round(x * 255); }).join(", ") + ")";
      var name = document.createElement("span");
      name.textContent = one.name;
      row.appendChild(box);
      row.appendChild(swatch);
      row.appendChild(name);
      listPanel.appendChild(row);
    });
  }

  function resized() {
    if (fittedWithoutSize && canvas.clientWidth > 0 && canvas.clientHeight > 0) fit();
    else redraw();
  }
  window.addEventListener("resize", resized);
  if (typeof ResizeObserver === "function") new ResizeObserver(resized).observe(canvas);
  fit();
})();
</script>
</body>
</html>
)KELVOPAGE";

}  // namespace

// Builds the string on the first call and hands out the same one afterwards; initialisation of a
// function-local static is thread-safe in C++. The reference is const and stays valid until the
// program's statics are destroyed. web_viewer_page takes its own copy before it puts the title in,
// so the shared text keeps its tokens for the next page; a caller that wants to fill it must copy
// it likewise.
const std::string& web_viewer_template() {
  static const std::string text(template_text);
  return text;
}

}  // namespace kelvo::plot
