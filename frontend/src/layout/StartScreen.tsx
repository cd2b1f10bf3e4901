import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { Logo } from './Logo';
import { useMotion, type Motion } from './startMotion';
import { runStartSequence, type StartStatus } from './startSequence';

type MotionDivProps = Parameters<Motion['div']>[0];

interface AnimatedProps extends Pick<MotionDivProps, 'initial' | 'animate' | 'transition'> {
  motion: Motion | null;
  /**
   * The class of what framer-motion draws before its animation starts (public/start.css), shown until
   * the library is here; the document draws the same element with it before any script runs.
   */
  still: string;
  className: string;
  children?: ReactNode;
  'aria-hidden'?: 'true';
  'data-testid'?: string;
}

function Animated({ motion, still, initial, animate, transition, className, ...rest }: AnimatedProps) {
  if (!motion) return <div className={`${className} ${still}`} {...rest} />;
  // An element without a starting state of its own keeps the still one until its animation starts.
  const classes = initial === undefined ? `${className} ${still}` : className;
  return <motion.div className={classes} initial={initial} animate={animate} transition={transition} {...rest} />;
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

  // Its first state is also in the document (index.html), drawn before any script runs and taken over
  // as it stands: the two must stay the same markup (a test holds them together).
  return (
    <div data-testid="start-screen" data-status={status.word} className="start-screen">
      <div aria-hidden="true" className="start-backdrop">
        {[1, 2, 3, 4, 5].map((n) => (
          <div key={n} className={`loader-line loader-line-${n}`} />
        ))}
        <div className="loader-grid-pulse" />
      </div>
      <div aria-hidden="true" className="scanline-overlay" />

      <div className="start-emblem">
        <Animated
          motion={motion}
          aria-hidden="true"
          className="start-glow"
          still="start-glow-still"
          animate={{ opacity: [0.3, 0.6, 0.3], scale: [1, 1.1, 1] }}
          transition={{ duration: 2, ease: 'easeInOut', repeat: Infinity }}
        />
        <Animated
          motion={motion}
          data-testid="start-logo"
          className="start-logo"
          still="start-logo-still"
          initial={{ opacity: 0, scale: 0.8 }}
          animate={{ opacity: 1, scale: 1 }}
          transition={{ duration: 0.5, ease: 'easeOut' }}
        >
          <Logo width={72} height={72} />
        </Animated>
      </div>

      <Animated
        motion={motion}
        className="start-block"
        still="start-block-still"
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
          className="start-track"
        >
          <Animated
            motion={motion}
            className="start-fill"
            still="start-fill-still"
            initial={{ width: '0%' }}
            animate={{ width: `${status.progress}%` }}
            transition={{ duration: 0.6, ease: 'easeInOut' }}
          />
        </div>
        <p data-testid="start-status" className="start-status">
          {status.text}
        </p>
      </Animated>
    </div>
  );
}
