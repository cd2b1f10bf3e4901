export { BusyLayer, Spinner, switchingText } from './BusyLayer';
export { CheckBox } from './CheckBox';
export { CheckRow } from './CheckRow';
export { useMounted, useTimers } from './hooks';
export { GroupHeader, kSmallButton, Panel, PanelHeader } from './Panel';
export { SlotToast, ToastStack, useSlotToast, useToastStack, type Toast, type ToastType } from './Toasts';
