// Placeholder: replaced by the movie inspector.
int main() { return 0; }
