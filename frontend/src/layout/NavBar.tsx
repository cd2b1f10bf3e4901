import { useLocation, useNavigate } from 'react-router-dom';
import { navItems } from '../data/navItems';
import { NavIcon } from './NavIcon';

export function NavBar() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  return (
    <nav
      aria-label="Pages"
      className="flex w-[55px] min-w-[55px] flex-col items-center gap-[0.5rem] border-r border-[#1a1a1e]/30 bg-[#0e0f11]/60 py-[0.75rem]"
    >
      {navItems.map((item) => {
        // Exact match only: "/optimizer/" or any other near miss lights no button.
        const active = pathname === item.path;
        return (
          <button
            key={item.path}
            type="button"
            aria-label={item.label}
            title={item.label}
            aria-current={active ? 'page' : undefined}
            data-testid={`nav-${item.path.slice(1)}`}
            onClick={() => navigate(item.path)}
            className={`flex h-[36px] w-[36px] items-center justify-center rounded-[0.375rem] transition-all ${
              active ? 'bg-[#6b7280]/[0.12]' : 'hover:bg-white/[0.03]'
            }`}
          >
            <NavIcon type={item.icon} active={active} size={20} />
          </button>
        );
      })}
    </nav>
  );
}
