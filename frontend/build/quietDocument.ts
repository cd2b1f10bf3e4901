import type { Plugin } from 'vite';

// The document draws the start screen's first state with its own small sheet (public/start.css) and runs
// only the boot script (src/boot.ts) before that first frame. The built document keeps everything else from
// holding the frame up while it is fetched: the page's script becomes a module preload, and the main
// stylesheet, most of whose bytes are the fonts, goes after the body's content under a media query that
// matches no screen, so the web view fetches it without waiting for it; the boot script lets it apply.

const kMainStylesheet = /\s*<link rel="stylesheet" crossorigin href="(\/assets\/index-[\w-]+\.css)">/;
const kBootScript = /<script type="module" crossorigin src="\/assets\/index-[\w-]+\.js"><\/script>/;

/** The built document, `pageScript` being the file of the page's script chunk ("assets/main-….js"). */
export function quietDocument(html: string, pageScript: string): string {
  const sheet = kMainStylesheet.exec(html);
  if (!sheet) throw new Error('the built document links no main stylesheet');
  const boot = kBootScript.exec(html);
  if (!boot) throw new Error('the built document runs no boot script');
  const rest = html.slice(0, sheet.index) + html.slice(sheet.index + sheet[0].length);
  return rest
    .replace(boot[0], `${boot[0]}\n    <link rel="modulepreload" crossorigin href="/${pageScript}">`)
    .replace(
      '</body>',
      `  <link rel="stylesheet" crossorigin href="${sheet[1]}" media="print" data-main-stylesheet>\n  </body>`,
    );
}

export function documentFetchesThePageQuietly(): Plugin {
  return {
    name: 'document-fetches-the-page-quietly',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, context) {
        const page = Object.values(context.bundle ?? {}).find(
          (output) => output.type === 'chunk' && output.moduleIds.some((id) => id.endsWith('/src/main.tsx')),
        );
        if (!page) throw new Error('the build has no chunk for the page script');
        return quietDocument(html, page.fileName);
      },
    },
  };
}
