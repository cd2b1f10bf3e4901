/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page is served from the executable and must make no outside request, so the fonts travel
// inside the stylesheet. Everything else (the logo) stays a file of its own.
function inlineFontsOnly(filePath: string): boolean {
  return /\.woff2?$/.test(filePath);
}

export default defineConfig({
  plugins: [react()],
  server: {
    port: 1420,
    strictPort: true,
    // The tests read the host's link script from beside the front end.
    fs: { allow: ['.', '../src/host/scripts'] },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: inlineFontsOnly,
    modulePreload: false,
    rollupOptions: {
      output: { inlineDynamicImports: true },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./tests/setup.ts'],
    include: ['tests/**/*.test.{ts,tsx}'],
    restoreMocks: true,
  },
});
