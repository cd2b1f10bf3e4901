import { useCallback, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTimers } from './hooks';
import './pageLook.css';

export type ToastType = 'success' | 'error';

export interface Toast {
  id: string;
  message: string;
  type: ToastType;
}

export const kToastLifeMs = 4_000;
export const kSlotToastLifeMs = 3_000;

// A long word (a config's name) breaks anywhere rather than push the pill out of the window.
const kPill =
  'rounded-[20px] border border-[#3a3a3e] bg-[#2a2a2e] px-[16px] py-[8px] text-[11px] leading-[1.4] text-[#e0e0e0] [overflow-wrap:anywhere]';

/** Toasts that each live 4 s; ids come from a counter, so two toasts in one millisecond stay apart. */
export function useToastStack() {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const next = useRef(0);
  const later = useTimers();
  const show = useCallback(
    (message: string, type: ToastType = 'error') => {
      const id = `toast-${++next.current}`;
      setToasts((shown) => [...shown, { id, message, type }]);
      later(() => setToasts((shown) => shown.filter((toast) => toast.id !== id)), kToastLifeMs);
    },
    [later],
  );
  return { toasts, show };
}

/** The toasts in one place, 60 px from the top and 270 px from the right, above any busy layer. */
export function ToastStack({ toasts }: { toasts: readonly Toast[] }) {
  if (toasts.length === 0) return null;
  return createPortal(
    <div className="pointer-events-none fixed right-[270px] top-[60px] z-[60]">
      {toasts.map((toast) => (
        <div
          key={toast.id}
          data-testid="toast"
          data-type={toast.type}
          className={`page-toast-side absolute right-0 top-0 flex w-max max-w-[280px] items-center gap-[8px] ${kPill}`}
        >
          <span
            className={`h-[6px] w-[6px] shrink-0 rounded-full ${toast.type === 'error' ? 'bg-[#ef4444]' : 'bg-[#22c55e]'}`}
          />
          <span>{toast.message}</span>
        </div>
      ))}
    </div>,
    document.body,
  );
}

/**
 * One message at a time: a new message replaces the shown one and keeps its place and remaining run;
 * every message clears the slot 3 s after it was put there, whatever the slot holds by then.
 */
export function useSlotToast() {
  const [message, setMessage] = useState<string | null>(null);
  const later = useTimers();
  const show = useCallback(
    (text: string) => {
      setMessage(text);
      later(() => setMessage(null), kSlotToastLifeMs);
    },
    [later],
  );
  return { message, show };
}

/** The single-slot toast: centred, 60 px from the top, no dot. */
export function SlotToast({ message }: { message: string | null }) {
  if (message === null) return null;
  return createPortal(
    <div
      data-testid="toast"
      className={`page-toast-drop pointer-events-none fixed left-1/2 top-[60px] z-[60] w-max max-w-[min(480px,calc(100vw-2rem))] ${kPill}`}
    >
      {message}
    </div>,
    document.body,
  );
}
