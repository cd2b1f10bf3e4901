import { useLocation, useNavigate, useNavigationType } from 'react-router-dom';

/** Shows where the router is and how it got there; "back" steps back in its history. */
export function LocationProbe() {
  const { pathname } = useLocation();
  const type = useNavigationType();
  const navigate = useNavigate();
  return (
    <div>
      <span data-testid="probe-path">{pathname}</span>
      <span data-testid="probe-type">{type}</span>
      <button type="button" data-testid="probe-back" onClick={() => navigate(-1)}>
        back
      </button>
    </div>
  );
}
