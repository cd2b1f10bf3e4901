import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { Logo } from './Logo';
import { useMotion, type Motion } from './startMotion';
import { runStartSequence, type StartStatus } from './startSequence';

type MotionDivProps = Parameters<Motion['div']>[0];

interface AnimatedProps extends Pick<MotionDivProps, 'initial' | 'animate' | 'transition'> {
  motion: Motion | null;
  /**
   * What framer-motion draws before its animation starts, shown until the library is here (scale and
   * translate, the single-axis properties, draw what its scale() and translateY() would).
   */
  still?: { opacity?: number; scale?: string; translate?: string; width?: string };
  className: string;
  children?: ReactNode;
  'aria-hidden'?: 'true';
  'data-testid'?: string;
}

function Animated({ motion, still, initial, animate, transition, ...rest }: AnimatedProps) {
  if (!motion) return <div style={still} {...rest} />;
  // An element without a starting state of its own keeps the still one until its animation starts.
  const style = initial === undefined ? still : undefined;
  return <motion.div style={style} initial={initial} animate={animate} transition={transition} {...rest} />;
}

export function StartScreen() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const motion = useMotion();
  const [status, setStatus] = useState<StartStatus>({ word: 'initializing', text: '', progress: 0 });
  // React runs effects twice in development; the refs survive that, so the sequence (and the update
  // check with it) runs once per screen, and it stops only when the screen is really gone.
  const started = useRef(false);
  const shown = useRef(true);

  // Shown for a path that names no route: the entry becomes "/", so going back never finds that path.
  useEffect(() => {
    if (pathname !== '/') navigate('/', { replace: true });
  }, [pathname, navigate]);

  useEffect(() => {
    shown.current = true;
    if (!started.current) {
      started.current = true;
      void runStartSequence({
        show: setStatus,
        shown: () => shown.current,
        finish: () => navigate('/optimizer', { replace: true }),
      });
    }
    return () => {
      shown.current = false;
    };
  }, [navigate]);

  return (
    <div
      data-testid="start-screen"
      data-status={status.word}
      className="relative flex h-full w-full select-none flex-col items-center justify-center overflow-hidden rounded-[10px] bg-[#0d0d0d]"
    >
      <div aria-hidden="true" className="pointer-events-none absolute inset-0 z-0 overflow-hidden">
        {[1, 2, 3, 4, 5].map((n) => (
          <div key={n} className={`loader-line loader-line-${n}`} />
        ))}
        <div className="loader-grid-pulse" />
      </div>
      <div aria-hidden="true" className="scanline-overlay" />

      <div className="relative z-10 mb-[1.25rem]">
        <Animated
          motion={motion}
          aria-hidden="true"
          className="absolute inset-0 rounded-full bg-[rgba(107,114,128,0.2)] blur-[20px]"
          still={{ opacity: 0.3 }}
          animate={{ opacity: [0.3, 0.6, 0.3], scale: [1, 1.1, 1] }}
          transition={{ duration: 2, ease: 'easeInOut', repeat: Infinity }}
        />
        <Animated
          motion={motion}
          data-testid="start-logo"
          className="relative"
          still={{ opacity: 0, scale: '0.8' }}
          initial={{ opacity: 0, scale: 0.8 }}
          animate={{ opacity: 1, scale: 1 }}
          transition={{ duration: 0.5, ease: 'easeOut' }}
        >
          <Logo width={72} height={72} />
        </Animated>
      </div>

      <Animated
        motion={motion}
        className="relative z-10 flex w-[240px] flex-col items-center gap-[0.375rem]"
        still={{ opacity: 0, translate: '0 10px' }}
        initial={{ opacity: 0, y: 10 }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ duration: 0.3 }}
      >
        <div
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={status.progress}
          data-testid="start-progress"
          className="h-[2px] w-full overflow-hidden rounded-full bg-[#1d1e22]"
        >
          <Animated
            motion={motion}
            className="h-full rounded-full bg-[#6b7280]"
            still={{ width: '0%' }}
            initial={{ width: '0%' }}
            animate={{ width: `${status.progress}%` }}
            transition={{ duration: 0.6, ease: 'easeInOut' }}
          />
        </div>
        <p data-testid="start-status" className="text-[11px] tracking-[0.025em] text-[#535659]">
          {status.text}
        </p>
      </Animated>
    </div>
  );
}
