/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { documentFetchesThePageQuietly } from './build/quietDocument';

// The page is served from the executable and must make no outside request, so the fonts travel
// inside the stylesheet. Everything else (the logo) stays a file of its own.
function inlineFontsOnly(filePath: string): boolean {
  return /\.woff2?$/.test(filePath);
}

export default defineConfig({
  plugins: [react(), documentFetchesThePageQuietly()],
  server: {
    port: 1420,
    strictPort: true,
    // The tests read the host's link script from beside the front end.
    fs: { allow: ['.', '../src/host/scripts'] },
  },
  // Escapes the few characters beyond Latin-1 (arrows, dashes, icons in texts) so the script stays a
  // one-byte text, which the web view's engine reads faster than a two-byte one.
  esbuild: { charset: 'ascii' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: inlineFontsOnly,
    modulePreload: false,
    // One stylesheet for every page, loaded by the document as before: a page's chunk brings no
    // styles of its own that could arrive after the page has drawn.
    cssCodeSplit: false,
    rollupOptions: {
      output: {
        // The start screen's animation library, fetched after its first frame, under its own name.
        chunkFileNames: (chunk) =>
          chunk.moduleIds.some((id) => id.includes('/node_modules/framer-motion/'))
            ? 'assets/framer-motion-[hash].js'
            : 'assets/[name]-[hash].js',
        // The one stylesheet keeps the document's name rather than the generic "style".
        assetFileNames: (asset) =>
          asset.names[0] === 'style.css' ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./tests/setup.ts'],
    include: ['tests/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // A guard against a hang, not a speed check: the keyframe generator's tests take seconds on a busy machine.
    testTimeout: 30_000,
    // A stylesheet read as text (?raw) is read as it stands; every other one is left out, as before.
    css: { include: [/\.css\?raw$/] },
  },
});
