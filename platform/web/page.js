'use strict';
// The page around the program (zemt.js): its windows as canvases in
// #screen, its message boxes as the #box dialog, the browser's full screen,
// the animation frames its loop waits for, the sample map and the user's
// own map in its file system, and #status once it has ended. The web
// driver (platform/web/web_driver.cpp) calls zemtPage.

const zemtPage = (() => {
  const screen = document.getElementById('screen');
  const box = document.getElementById('box');
  const buttons = {
    yes: document.getElementById('box-yes'),
    no: document.getElementById('box-no'),
    ok: document.getElementById('box-ok'),
  };
  const canvasOf = (serial) => document.getElementById('zemt-window-' + serial);
  let frames = 0;

  return {
    // Frames presented so far, for whoever measures the page.
    frames: () => frames,

    makeWindow(serial, title, width, height) {
      const canvas = document.createElement('canvas');
      canvas.id = 'zemt-window-' + serial;
      canvas.width = width;
      canvas.height = height;
      canvas.hidden = true;
      canvas.tabIndex = -1;
      canvas.setAttribute('aria-label', title);
      screen.appendChild(canvas);
    },

    destroyWindow(serial) {
      const canvas = canvasOf(serial);
      if (document.fullscreenElement === canvas) {
        document.exitFullscreen().catch(() => {});
      }
      canvas.remove();
    },

    showWindow(serial, shown) {
      canvasOf(serial).hidden = !shown;
    },

    focusWindow(serial) {
      canvasOf(serial).focus({preventScroll: true});
    },

    // Needs the user's gesture of a moment before; without it the canvas
    // stays in the page.
    setFullscreen(serial, fullscreen) {
      if (fullscreen) {
        canvasOf(serial).requestFullscreen().catch(() => {});
      } else if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
      }
    },

    showCursor(shown) {
      screen.classList.toggle('no-cursor', !shown);
    },

    // Resolves to 1 for Yes or OK, 0 for No. Escape answers an OK box only,
    // as a Yes/No box has no cancel.
    showBox(text, caption, yesNo) {
      return new Promise((resolve) => {
        document.getElementById('box-caption').textContent = caption;
        document.getElementById('box-text').textContent = text;
        buttons.yes.hidden = !yesNo;
        buttons.no.hidden = !yesNo;
        buttons.ok.hidden = yesNo;
        const answer = (value) => {
          box.close();
          resolve(value);
        };
        buttons.yes.onclick = () => answer(1);
        buttons.no.onclick = () => answer(0);
        buttons.ok.onclick = () => answer(1);
        box.oncancel = (event) => {
          event.preventDefault();
          if (!yesNo) {
            answer(1);
          }
        };
        box.showModal();
        (yesNo ? buttons.yes : buttons.ok).focus();
      });
    },

    nextFrame() {
      return new Promise((resolve) => requestAnimationFrame(() => {
        ++frames;
        resolve();
      }));
    },

    ended(status) {
      document.getElementById('status').textContent = 'ended with status ' + status;
    },
  };
})();

const kMapPath = '/Data/Terrain.raw';

// The sample map, served beside the page, is in place before the program
// starts; without it the program says that the map cannot be found.
function loadSampleMap() {
  Module.addRunDependency('map');
  Module.FS.mkdir('/Data');
  fetch('Data/Terrain.raw')
      .then((response) => (response.ok ? response.arrayBuffer() : null))
      .catch(() => null)
      .then((bytes) => {
        if (bytes) {
          Module.FS.writeFile(kMapPath, new Uint8Array(bytes));
        }
        Module.removeRunDependency('map');
      });
}

// The user's file goes into the program's file system and through the
// import (platform/web/map_import.cpp), which writes the map or says why not.
async function openUserMap(file) {
  const status = document.getElementById('map-status');
  const bytes = new Uint8Array(await file.arrayBuffer());
  const path = '/upload/' + file.name.replace(/[^A-Za-z0-9._-]/g, '_');
  if (!Module.FS.analyzePath('/upload').exists) {
    Module.FS.mkdir('/upload');
  }
  Module.FS.writeFile(path, bytes);
  // Called straight, not through ccall: with the program's loop waiting
  // (Asyncify), ccall would take this call for an asynchronous one.
  const input = Module.allocateUTF8(path);
  const output = Module.allocateUTF8(kMapPath);
  const error = Module.UTF8ToString(Module._ImportMap(input, output));
  Module._free(input);
  Module._free(output);
  Module.FS.unlink(path);
  status.textContent = file.name + ': ' + (error.split(path).join(file.name) || 'loaded; F1 shows it');
}

document.getElementById('map-file').addEventListener('change', (event) => {
  if (event.target.files.length > 0) {
    openUserMap(event.target.files[0]);
  }
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  if (event.dataTransfer.files.length > 0) {
    openUserMap(event.dataTransfer.files[0]);
  }
});

var Module = {
  preRun: [loadSampleMap],
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
};
